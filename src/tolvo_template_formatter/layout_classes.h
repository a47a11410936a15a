// Layout classes of template items: which elements are block-level, inline or
// verbatim, how control-flow chains (`c-if` … `c-else`, `c-for` … `c-empty`)
// share one layout, and whether a whitespace gap may become a line break.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The layout class of an element by its name. `Root` is no element's class:
/// it stands for the missing parent of a root body.
enum class LayoutClass : uint8_t {
  Root = 0,
  Block = 1,     // starts on a line of its own
  Inline = 2,    // flows with the text around it
  Verbatim = 3,  // its body is kept exactly as written
};

/// The control-flow kind of a tag or attribute name (exact, lower case).
enum class ControlTagKind : uint8_t {
  If = 0,     // "c-if"
  Elif = 1,   // "c-elif"
  Else = 2,   // "c-else"
  For = 3,    // "c-for"
  Empty = 4,  // "c-empty"
  None = 5,   // any other name
};

/// How an item behaves at one of its sides when the neighbours of a gap are
/// looked up.
enum class SideClass : uint8_t {
  Block = 0,         // wants its own line
  Inline = 1,        // flows with neighbouring text
  EmptyControl = 2,  // the trailing side of a self-closing control tag
  None = 3,          // transparent: looked past
};

/// The layout of one body item.
struct ItemLayout {
  bool is_control_tag = false;  // the element's own name is a control tag
  SideClass leading = SideClass::Inline;
  SideClass trailing = SideClass::Inline;
  /// The kind of the element's name, else of its first control attribute.
  ControlTagKind control_kind = ControlTagKind::None;

  friend bool operator==(const ItemLayout&, const ItemLayout&) = default;
};

/// What a whitespace gap of a body may become.
enum class GapKind : uint8_t {
  Verbatim = 0,  // inside a verbatim element
  Flow = 1,      // kept as written
  Break = 2,     // a line break with indentation
};

/// Whether a text item reads as a markup comment ("<!--" … "-->"): like
/// whitespace, it gives no side to the gaps around it.
inline bool is_markup_comment_text(std::string_view text) {
  return text.size() > 3 && text.starts_with("<!--") && text.ends_with("-->");
}

/// The layout class of an element named `name`. Control and raw tag names
/// match exactly ("c-raw" is verbatim, "c-RAW" inline); HTML names match
/// ASCII case-insensitively.
LayoutClass classify_layout_tag(std::string_view name);

/// The control-flow kind of `name`.
ControlTagKind classify_control_tag(std::string_view name);

/// Working room of `compute_item_layouts`: the bodies being read (a control
/// tag's body is read before the body holding it can go on) and the chain
/// members of a body. Kept by a walk from call to call, so that laying out a
/// body allocates nothing once the walk has met a larger one.
struct ItemLayoutScratch {
  /// One body whose layouts are being computed; it waits on the frame above
  /// it while one of its control-tag elements has its body computed.
  struct Frame {
    template_parser::SharedList<template_parser::TemplateElement>::const_iterator next;
    // The items of the first frame when its caller gave them as pointers
    // (they are read there instead of `next`), and how many are left.
    const template_parser::TemplateElement* const* items = nullptr;
    size_t items_left = 0;
    std::optional<std::string_view> parent;
    std::vector<ItemLayout> layouts;                        // unused by the first frame
    const template_parser::NodeWithBody* waiting = nullptr;  // the control tag waiting for its body
  };
  std::vector<Frame> frames;
  std::vector<size_t> significant;
};

/// The layouts of the control-tag elements with a body met so far by the
/// calls of `compute_item_layouts` over one template. A walk that lays out
/// every body of a template passes one cache to every call, so that the body
/// of each control tag is read once, not once per control tag above it. The
/// elements are known by address: the cache must not outlive the tree. It
/// also holds the calls' working room.
/// The layouts live in one open-addressed table (linear probing, at most
/// half full), so remembering one allocates nothing but the table's growth.
class ControlLayoutCache {
 public:
  const ItemLayout* find(const template_parser::NodeWithBody& element) const {
    if (slots_.empty()) return nullptr;
    for (size_t at = slot_of(&element);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.element == &element) return &slot.layout;
      if (slot.element == nullptr) return nullptr;
    }
  }
  void remember(const template_parser::NodeWithBody& element, ItemLayout layout) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    Slot& slot = probe(&element);
    if (slot.element == nullptr) ++used_;
    slot = {&element, layout};
  }
  /// The same, with the layouts of the element's body items it was worked
  /// out from, kept for a walk that lays that body out in turn.
  void remember(const template_parser::NodeWithBody& element, ItemLayout layout,
                std::span<const ItemLayout> body) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    Slot& slot = probe(&element);
    if (slot.element == nullptr) ++used_;
    slot = {&element, layout, body_layouts_.size(), body.size()};
    body_layouts_.insert(body_layouts_.end(), body.begin(), body.end());
  }
  /// The layouts of the body items of `element` when they were remembered
  /// with its own; empty otherwise.
  std::span<const ItemLayout> body_layouts(const template_parser::NodeWithBody& element) const {
    if (slots_.empty()) return {};
    for (size_t at = slot_of(&element);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.element == &element)
        return std::span<const ItemLayout>(body_layouts_).subspan(slot.body_at, slot.body_count);
      if (slot.element == nullptr) return {};
    }
  }
  ItemLayoutScratch& scratch() { return scratch_; }

 private:
  struct Slot {
    const template_parser::NodeWithBody* element = nullptr;  // none: the slot is free
    ItemLayout layout;
    size_t body_at = 0;     // where its body's layouts start in `body_layouts_`
    size_t body_count = 0;  // how many there are (none when not remembered)
  };

  // The home slot of `element`: its address, whose low bits are alignment,
  // mixed by a multiplication (the table size is a power of two).
  size_t slot_of(const template_parser::NodeWithBody* element) const {
    const uint64_t mixed = (reinterpret_cast<uintptr_t>(element) >> 4) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(mixed >> 32) & (slots_.size() - 1);
  }
  // The slot holding `element`, or the free one where it goes.
  Slot& probe(const template_parser::NodeWithBody* element) {
    for (size_t at = slot_of(element);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.element == element || slot.element == nullptr) return slot;
    }
  }
  void grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 16 : 2 * slots_.size()));
    for (const Slot& slot : old) {
      if (slot.element != nullptr) probe(slot.element) = slot;
    }
  }

  std::vector<Slot> slots_;  // empty, or a power of two in size
  size_t used_ = 0;
  std::vector<ItemLayout> body_layouts_;  // the remembered bodies' layouts, one after another
  ItemLayoutScratch scratch_;
};

/// One layout per item of `body`, in body order; `parent` is the name of the
/// element whose body it is (absent for a root body). The bodies of control
/// tags, whose layout comes from their children, are computed with an
/// explicit stack, so nesting depth costs heap, not C stack. Time is linear
/// in the items of `body` plus those of the control-tag bodies below it that
/// `cache` (when given) does not hold yet; those are added to it.
std::vector<ItemLayout> compute_item_layouts(
    const template_parser::SharedList<template_parser::TemplateElement>& body,
    std::optional<std::string_view> parent, ControlLayoutCache* cache = nullptr);

/// The same written into `out` (its earlier content dropped), with the
/// working room of `cache`.
void compute_item_layouts(const template_parser::SharedList<template_parser::TemplateElement>& body,
                          std::optional<std::string_view> parent, ControlLayoutCache& cache,
                          std::vector<ItemLayout>& out);

/// The same for a body whose items the caller has already listed, in body
/// order, as pointers into it (`body_item_pointers`).
void compute_item_layouts(std::span<const template_parser::TemplateElement* const> items,
                          std::optional<std::string_view> parent, ControlLayoutCache& cache,
                          std::vector<ItemLayout>& out);

/// The kind of a gap in a body whose parent has class `parent_class`, between
/// the trailing class `before` of the nearest entry before it and the leading
/// class `after` of the nearest entry after it (`SideClass::None` when there
/// is none); `gap_is_empty` when the gap has no bytes.
GapKind gap_kind(LayoutClass parent_class, SideClass before, SideClass after, bool gap_is_empty);

/// Whether `gap_kind` gives `Break` for some gap of a body whose parent has
/// class `parent_class`: never in an inline or verbatim parent.
bool gaps_may_break(LayoutClass parent_class);

}  // namespace tolvo::template_formatter
