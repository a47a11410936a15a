// Layout classes, control-flow chains and gap kinds.
#include "tolvo_template_formatter/layout_classes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>

#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/char_boundary.h"

namespace tolvo::template_formatter {
namespace {

using template_parser::Node;
using template_parser::NodeWithBody;
using template_parser::SharedList;
using template_parser::TemplateElement;

// The longest name the name table holds ("blockquote", "figcaption").
constexpr size_t kLongestTableName = 10;

// What the layout reads of an HTML element name, one bit each.
enum NameFlag : uint8_t {
  kBlockList = 1,   // one of the 50 block-level names
  kVerbatim = 2,    // its body is kept as written
  kSelect = 4,      // "select": a block, and a block parent of optgroups and options
  kOptgroup = 8,    // "optgroup": a block, and a block parent of options
  kOption = 16,     // "option": a block inside either
};

struct NamedTag {
  std::string_view name;
  uint8_t flags;
};

// The block list and the other names with a layout of their own.
constexpr std::array<NamedTag, 54> kNamedTags = {{
    {"address", kBlockList},   {"article", kBlockList},  {"aside", kBlockList},   {"blockquote", kBlockList},
    {"body", kBlockList},      {"caption", kBlockList},  {"colgroup", kBlockList}, {"dd", kBlockList},
    {"details", kBlockList},   {"dialog", kBlockList},   {"dir", kBlockList},     {"div", kBlockList},
    {"dl", kBlockList},        {"dt", kBlockList},       {"fieldset", kBlockList}, {"figcaption", kBlockList},
    {"figure", kBlockList},    {"footer", kBlockList},   {"form", kBlockList},    {"h1", kBlockList},
    {"h2", kBlockList},        {"h3", kBlockList},       {"h4", kBlockList},      {"h5", kBlockList},
    {"h6", kBlockList},        {"head", kBlockList},     {"header", kBlockList},  {"hgroup", kBlockList},
    {"hr", kBlockList},        {"html", kBlockList},     {"li", kBlockList},      {"main", kBlockList},
    {"menu", kBlockList},      {"nav", kBlockList},      {"ol", kBlockList},      {"p", kBlockList},
    {"pre", kBlockList | kVerbatim},    {"script", kBlockList | kVerbatim}, {"search", kBlockList},
    {"section", kBlockList},   {"style", kBlockList | kVerbatim},  {"summary", kBlockList},
    {"table", kBlockList},     {"tbody", kBlockList},    {"td", kBlockList},      {"tfoot", kBlockList},
    {"th", kBlockList},        {"thead", kBlockList},    {"tr", kBlockList},      {"ul", kBlockList},
    {"textarea", kVerbatim},   {"optgroup", kOptgroup}, {"select", kSelect}, {"option", kOption},
}};

// A name of at most 15 bytes, ASCII letters lowered, as two numbers: its
// first eight bytes and the rest, each in order from the lowest byte, zeros
// after the name, and its length in the top byte. Names differ exactly when
// their keys do, a name that ends in zero bytes from the shorter one too.
using NameKey = std::pair<uint64_t, uint64_t>;

constexpr NameKey folded_name_key(std::string_view name) {
  NameKey key{0, uint64_t{name.size()} << 56};
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const uint64_t byte = static_cast<unsigned char>(c);
    if (i < 8)
      key.first |= byte << (8 * i);
    else
      key.second |= byte << (8 * (i - 8));
  }
  return key;
}

// The table's names in an open-addressed table: a lookup folds the name
// once and compares one or two keys. An empty slot holds the key of the
// empty name, which no lookup asks for.
constexpr size_t kNameSlots = 128;

struct NameSlot {
  NameKey key{0, 0};
  uint8_t flags = 0;
};

constexpr size_t name_slot(const NameKey& key) {
  return static_cast<size_t>(((key.first ^ (key.second * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu) >> 57);
}

constexpr std::array<NameSlot, kNameSlots> kNameTable = [] {
  std::array<NameSlot, kNameSlots> table{};
  for (const NamedTag& tag : kNamedTags) {
    const NameKey key = folded_name_key(tag.name);
    size_t slot = name_slot(key);
    while (table[slot].key != NameKey{0, 0}) slot = (slot + 1) % kNameSlots;
    table[slot] = {key, tag.flags};
  }
  return table;
}();

// `folded_name_key` of a name of 1 to 10 bytes, read a word at a time.
NameKey folded_short_name_key(std::string_view name) {
  const size_t size = name.size();
  const uint64_t first = vesk::lower_ascii(short_tail_word(name.data(), std::min<size_t>(size, 8)));
  const uint64_t rest = size > 8 ? vesk::lower_ascii(short_tail_word(name.data() + 8, size - 8)) : 0;
  return {first, rest | (uint64_t{size} << 56)};
}

// The flags of an HTML element name (ASCII case-insensitive); 0 for a name
// the table does not hold.
uint8_t name_flags(std::string_view name) {
  if (name.empty() || name.size() > kLongestTableName) return 0;
  const NameKey key = folded_short_name_key(name);
  for (size_t slot = name_slot(key);; slot = (slot + 1) % kNameSlots) {
    if (kNameTable[slot].key == key) return kNameTable[slot].flags;
    if (kNameTable[slot].key == NameKey{0, 0}) return 0;
  }
}

// Whether `name` starts like a control, raw or fill tag name: they all
// begin with "c-", exactly.
bool has_control_prefix(std::string_view name) { return name.size() > 2 && name[0] == 'c' && name[1] == '-'; }


// What an element's attributes say about control flow: the kind of its
// first `c-if`, `c-elif` or `c-else` attribute, else of its first `c-for` or
// `c-empty`; and whether it has a `c-for` or `c-empty` attribute at all.
struct AttributeControl {
  ControlTagKind kind = ControlTagKind::None;
  bool loops = false;
};

AttributeControl attribute_control(const template_parser::HtmlStartTag& tag) {
  ControlTagKind branch = ControlTagKind::None;
  ControlTagKind loop = ControlTagKind::None;
  for (const auto& attr : tag.attrs) {
    const std::string_view key = attr.key.content;
    if (!has_control_prefix(key)) continue;
    const ControlTagKind kind = classify_control_tag(key);
    if (kind == ControlTagKind::If || kind == ControlTagKind::Elif || kind == ControlTagKind::Else) {
      if (branch == ControlTagKind::None) branch = kind;
    } else if (kind != ControlTagKind::None && loop == ControlTagKind::None) {
      loop = kind;
    }
  }
  return {branch != ControlTagKind::None ? branch : loop, loop != ControlTagKind::None};
}

ItemLayout text_layout(std::string_view text, bool inside_element) {
  if (is_structural_whitespace(text) || is_markup_comment_text(text)) {
    return {false, SideClass::None, SideClass::Block, ControlTagKind::None};
  }
  if (inside_element || text.size() == 1) return {false, SideClass::Inline, SideClass::Inline, ControlTagKind::None};
  const bool declaration = (text.starts_with("<!") || text.starts_with("<?")) && text.ends_with(">");
  const SideClass side = declaration ? SideClass::Block : SideClass::Inline;
  return {false, side, side, ControlTagKind::None};
}

// The sides of an element that is neither a control tag by name nor waits for
// its children: a block for a name of the block list, for an option inside
// an optgroup or a select, and for an optgroup inside a select.
void set_element_sides(ItemLayout& layout, std::string_view name, std::optional<std::string_view> parent) {
  const uint8_t flags = name_flags(name);
  bool block = (flags & kBlockList) != 0;
  if ((flags & (kOption | kOptgroup)) != 0 && parent) {
    const uint8_t parent_flags = name_flags(*parent);
    block = (parent_flags & kSelect) != 0 || ((parent_flags & kOptgroup) != 0 && (flags & kOption) != 0);
  }
  layout.leading = layout.trailing = block ? SideClass::Block : SideClass::Inline;
}

// The last step of an element's layout: an `if`-family element that also
// loops is transparent on its leading side.
void finish_element(ItemLayout& layout, bool loops) {
  const ControlTagKind kind = layout.control_kind;
  if ((kind == ControlTagKind::If || kind == ControlTagKind::Elif || kind == ControlTagKind::Else) && loops)
    layout.leading = SideClass::None;
}

bool is_significant(const ItemLayout& layout) {
  return layout.control_kind != ControlTagKind::None || layout.leading != SideClass::None;
}

// Gives every member of each control chain of a body one common layout.
void apply_control_chains(std::vector<ItemLayout>& layouts, std::vector<size_t>& significant) {
  // A chain starts at an if or a loop; most bodies have neither.
  const size_t count = layouts.size();
  size_t first_head = 0;
  while (first_head < count && layouts[first_head].control_kind != ControlTagKind::If &&
         layouts[first_head].control_kind != ControlTagKind::For)
    ++first_head;
  if (first_head == count) return;
  significant.clear();
  for (size_t i = first_head; i < count; ++i) {
    if (is_significant(layouts[i])) significant.push_back(i);
  }
  size_t pos = 0;
  while (pos < significant.size()) {
    const ControlTagKind head = layouts[significant[pos]].control_kind;
    size_t end = pos + 1;  // one past the chain's last member
    bool complete = false;
    if (head == ControlTagKind::For) {
      if (end < significant.size() && layouts[significant[end]].control_kind == ControlTagKind::Empty) {
        ++end;
        complete = true;
      }
    } else if (head == ControlTagKind::If) {
      while (end < significant.size()) {
        const ControlTagKind kind = layouts[significant[end]].control_kind;
        if (kind != ControlTagKind::Elif && kind != ControlTagKind::Else) break;
        ++end;
        if (kind == ControlTagKind::Else) {
          complete = true;
          break;
        }
      }
    } else {
      ++pos;
      continue;
    }
    // An incomplete chain may render nothing: that branch counts as `None`.
    bool leading_block = complete;
    bool trailing_block = complete;
    for (size_t k = pos; k < end; ++k) {
      const ItemLayout& member = layouts[significant[k]];
      const SideClass trailing = member.leading == SideClass::None ? SideClass::None : member.trailing;
      leading_block = leading_block && member.leading == SideClass::Block;
      trailing_block = trailing_block && trailing == SideClass::Block;
    }
    for (size_t k = pos; k < end; ++k) {
      ItemLayout& member = layouts[significant[k]];
      member.leading = leading_block ? SideClass::Block : SideClass::Inline;
      member.trailing = trailing_block ? SideClass::Block : SideClass::Inline;
    }
    pos = end;
  }
}

// The layouts of the body `body`, or of the body whose items are `items`
// when `body` is null, written into `out`, with `cache` when given and the
// working room `work`.
void lay_out_items(const SharedList<TemplateElement>* body, std::span<const TemplateElement* const> items,
                   std::optional<std::string_view> parent, ControlLayoutCache* cache, ItemLayoutScratch& work,
                   std::vector<ItemLayout>& out) {
  using Frame = ItemLayoutScratch::Frame;
  std::vector<Frame>& frames = work.frames;
  size_t depth = 0;  // frames in use; the first writes into `out`
  const auto open = [&](SharedList<TemplateElement>::const_iterator first, std::optional<std::string_view> name) {
    if (depth == frames.size()) frames.emplace_back();
    Frame& frame = frames[depth++];
    frame.next = first;
    frame.items = nullptr;
    frame.items_left = 0;
    frame.parent = name;
    frame.waiting = nullptr;
    frame.layouts.clear();
  };
  out.clear();
  if (body != nullptr) {
    open(body->begin(), parent);
  } else {
    open(SharedList<TemplateElement>::const_iterator(), parent);
    frames[0].items = items.data();
    frames[0].items_left = items.size();
  }
  while (true) {
    Frame& frame = frames[depth - 1];
    std::vector<ItemLayout>& layouts = depth == 1 ? out : frame.layouts;
    const TemplateElement* next = nullptr;
    if (frame.items_left != 0) {
      next = *frame.items++;
      --frame.items_left;
    } else if (frame.next != SharedList<TemplateElement>::const_iterator()) {
      next = &*frame.next;
      ++frame.next;
    }
    if (next != nullptr) {
      const TemplateElement& element = *next;
      if (std::holds_alternative<template_parser::Expr>(element.value)) {
        layouts.push_back({false, SideClass::Inline, SideClass::Inline, ControlTagKind::None});
        continue;
      }
      if (const auto* text = std::get_if<template_parser::Text>(&element.value)) {
        layouts.push_back(text_layout(text->token.content, frame.parent.has_value()));
        continue;
      }
      const Node& node = element.as_node();
      const template_parser::HtmlStartTag& tag = node.start_tag();
      const std::string_view name = tag.name.content;
      ItemLayout layout;
      layout.control_kind = classify_control_tag(name);
      layout.is_control_tag = layout.control_kind != ControlTagKind::None;
      if (!layout.is_control_tag) {
        const AttributeControl control = attribute_control(tag);
        layout.control_kind = control.kind;
        set_element_sides(layout, name, frame.parent);
        finish_element(layout, control.loops);
        layouts.push_back(layout);
        continue;
      }
      const auto* with_body = std::get_if<NodeWithBody>(&node.value);
      if (with_body == nullptr) {
        layout.leading = SideClass::None;
        layout.trailing = SideClass::EmptyControl;
        finish_element(layout, attribute_control(tag).loops);
        layouts.push_back(layout);
        continue;
      }
      if (const ItemLayout* known = cache != nullptr ? cache->find(*with_body) : nullptr) {
        layouts.push_back(*known);
        continue;
      }
      // A control tag is transparent: its sides come from its children.
      frame.waiting = with_body;
      open(with_body->body.elements.begin(), name);  // `frame` and `layouts` may move from here on
      continue;
    }

    apply_control_chains(layouts, work.significant);
    if (depth == 1) return;

    // The finished body belongs to the waiting control tag of the frame below.
    SideClass leading = SideClass::None;
    SideClass trailing = SideClass::Block;
    for (const ItemLayout& child : layouts) {
      if (child.leading != SideClass::None) {
        leading = child.leading;
        break;
      }
    }
    if (leading != SideClass::None) {
      for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) {
        if (it->leading != SideClass::None && it->trailing != SideClass::None) {
          trailing = it->trailing;
          break;
        }
      }
    }
    --depth;
    Frame& owner = frames[depth - 1];
    const template_parser::HtmlStartTag& tag = owner.waiting->start_tag;
    ItemLayout layout{true, leading, trailing, classify_control_tag(tag.name.content)};
    finish_element(layout, attribute_control(tag).loops);
    if (cache != nullptr) cache->remember(*owner.waiting, layout, layouts);
    (depth == 1 ? out : owner.layouts).push_back(layout);
    owner.waiting = nullptr;
  }
}

}  // namespace

LayoutClass classify_layout_tag(std::string_view name) {
  // No HTML name of the table starts with "c-".
  if (has_control_prefix(name)) {
    if (name == "c-raw") return LayoutClass::Verbatim;
    if (classify_control_tag(name) != ControlTagKind::None || name == "c-fill") return LayoutClass::Block;
    return LayoutClass::Inline;
  }
  const uint8_t flags = name_flags(name);
  if ((flags & kVerbatim) != 0) return LayoutClass::Verbatim;
  if ((flags & (kBlockList | kSelect | kOptgroup)) != 0) return LayoutClass::Block;
  return LayoutClass::Inline;
}

ControlTagKind classify_control_tag(std::string_view name) {
  if (!has_control_prefix(name)) return ControlTagKind::None;
  if (name == "c-if") return ControlTagKind::If;
  if (name == "c-elif") return ControlTagKind::Elif;
  if (name == "c-else") return ControlTagKind::Else;
  if (name == "c-for") return ControlTagKind::For;
  if (name == "c-empty") return ControlTagKind::Empty;
  return ControlTagKind::None;
}

std::vector<ItemLayout> compute_item_layouts(const SharedList<TemplateElement>& body,
                                             std::optional<std::string_view> parent, ControlLayoutCache* cache) {
  std::vector<ItemLayout> out;
  out.reserve(body.size());
  ItemLayoutScratch local;
  lay_out_items(&body, {}, parent, cache, cache != nullptr ? cache->scratch() : local, out);
  return out;
}

void compute_item_layouts(const SharedList<TemplateElement>& body, std::optional<std::string_view> parent,
                          ControlLayoutCache& cache, std::vector<ItemLayout>& out) {
  lay_out_items(&body, {}, parent, &cache, cache.scratch(), out);
}

void compute_item_layouts(std::span<const TemplateElement* const> items, std::optional<std::string_view> parent,
                          ControlLayoutCache& cache, std::vector<ItemLayout>& out) {
  lay_out_items(nullptr, items, parent, &cache, cache.scratch(), out);
}

GapKind gap_kind(LayoutClass parent_class, SideClass before, SideClass after, bool gap_is_empty) {
  switch (parent_class) {
    case LayoutClass::Inline:
      return GapKind::Flow;
    case LayoutClass::Verbatim:
      return GapKind::Verbatim;
    case LayoutClass::Root:
      if (before == SideClass::None) {
        if (gap_is_empty) return GapKind::Flow;
        return after == SideClass::Block ? GapKind::Break : GapKind::Flow;
      }
      if (after == SideClass::None) {
        return before == SideClass::Block && !gap_is_empty ? GapKind::Break : GapKind::Flow;
      }
      break;
    case LayoutClass::Block:
      if (before == SideClass::None) return after == SideClass::Block ? GapKind::Break : GapKind::Flow;
      if (after == SideClass::None) return before == SideClass::Block ? GapKind::Break : GapKind::Flow;
      break;
  }
  return before == SideClass::Block && after == SideClass::Block ? GapKind::Break : GapKind::Flow;
}

bool gaps_may_break(LayoutClass parent_class) {
  return parent_class != LayoutClass::Inline && parent_class != LayoutClass::Verbatim;
}

}  // namespace tolvo::template_formatter
