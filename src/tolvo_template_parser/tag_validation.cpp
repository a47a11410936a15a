// The gate of every completed tag: name case, tag rules, attribute
// spellings and values, control-flow chains, fills and slots; then the
// node joins its parent.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include <utility>

#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/name_repeats.h"
#include "tolvo_template_parser/slot_validation.h"
#include "tolvo_template_parser/tag_tables.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_support/try.h"
#include "vesk_unicode/white_space.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

using Status = std::expected<void, TemplateParseError>;

std::unexpected<TemplateParseError> fail_at(const ParserContext& context, const Token& token, std::string message) {
  return std::unexpected(error_at_token(context, token, std::move(message)));
}

bool is_blank(std::string_view text) { return vesk::trim_white_space(text).empty(); }

/// The control-flow role of a node: its tag name when that is a control-flow
/// tag, else the first control-flow attribute it carries (in the order
/// c-if, c-elif, c-else, c-for, c-empty), else its tag name.
std::string_view effective_control_flow_name(const Node& node) {
  const HtmlStartTag& tag = node.start_tag();
  if (is_control_flow_tag(tag.name.content)) return tag.name.content;
  static constexpr std::string_view kRoles[] = {"c-if", "c-elif", "c-else", "c-for", "c-empty"};
  // One pass over the attributes, keeping the earliest role of the list.
  size_t best = std::size(kRoles);
  for (const HtmlAttr& attr : tag.attrs.flat()) {
    const std::string_view key = attr.key.content;
    if (!key.starts_with("c-")) continue;
    for (size_t i = 0; i < best; ++i)
      if (key == kRoles[i]) {
        best = i;
        break;
      }
    if (best == 0) break;
  }
  return best < std::size(kRoles) ? kRoles[best] : std::string_view(tag.name.content);
}

/// What the checks of one start tag need to know of its attributes, read in
/// one pass: a check that these facts show has nothing to find is not run.
struct AttributeFacts {
  bool c_key = false;         // a key starts with `c-`
  bool client_props = false;  // a key may be a client props directive in some case
  bool meta = false;          // a meta attribute
  bool valued = false;        // an attribute neither static nor meta
};

AttributeFacts read_attribute_facts(std::span<const HtmlAttr> attrs) {
  AttributeFacts facts;
  for (const HtmlAttr& attr : attrs) {
    const std::string_view key = attr.key.content;
    // `$c-props` and `c-$c-props` in any case start with `$` or with `c-$`
    // in any case.
    if (key.size() >= 2 && key[1] == '-') {
      facts.c_key |= key[0] == 'c';
      facts.client_props |= key.size() >= 3 && (key[0] | 0x20) == 'c' && key[2] == '$';
    }
    facts.client_props |= key.starts_with('$');
    facts.meta |= attr.kind == HtmlAttrKind::Meta;
    facts.valued |= attr.kind != HtmlAttrKind::Static && attr.kind != HtmlAttrKind::Meta;
  }
  return facts;
}

/// The control-flow attribute a tag carries from one group (conditional or
/// loop): its key and its token.
struct GroupEntry {
  std::string_view key;
  const Token* token;
};

/// Three-way order of two attribute names, ASCII letters folded to
/// lowercase when `fold_case`: shorter names first (most pairs differ in
/// length, and only equal names matter), then byte order.
int compare_names(std::string_view a, std::string_view b, bool fold_case) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (!fold_case) return a.compare(b);
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(ascii_lower(a[i]));
    const auto y = static_cast<unsigned char>(ascii_lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

/// The logical attribute a key provides: the key without its `c-`.
std::string_view logical_name(std::string_view key) { return key.starts_with("c-") ? key.substr(2) : key; }

/// Attribute names: duplicates, both members of one control-flow group, and
/// two spellings of one logical attribute; the first conflict in the order
/// of the attributes is reported (at one attribute, a duplicate before the
/// others). Names compare ignoring ASCII case except on components other
/// than `c-element`.
///
/// Every attribute but `c-bind` takes part in the duplicate check; the
/// logical check leaves out control-flow and meta attributes, and `class`
/// and `style` where case is ignored. One pass over the attributes notes
/// the names and the first control-flow conflict; the first repeats are then
/// found in time linear in the attributes. Without a `c-` key (`c_keys`
/// false) no key joins a group and every logical name is its key, so a
/// repeat of logical names is a duplicate at the same place or later: only
/// duplicates are looked for.
Status check_attribute_spellings(const HtmlStartTag& tag, bool c_keys, const ParserContext& context) {
  const std::span<const HtmlAttr> attrs = tag.attrs.flat();
  if (attrs.size() < 2) return {};  // nothing to repeat or to combine
  const std::string_view name = tag.name.content;
  const bool lower = !name.starts_with("c-") || equal_ignoring_ascii_case(name.substr(2), "element");
  const bool component = is_component_tag_name(name);
  VESK_ASSERT(attrs.size() <= UINT32_MAX);
  const auto key_at = [&](uint32_t place) { return std::string_view(attrs[place].key.content); };

  RepeatFinder keys(attrs.size()), logicals(attrs.size());
  std::optional<GroupEntry> conditional, loop;
  // The first attribute that joins a group already present, with that group's entry.
  std::optional<std::pair<uint32_t, GroupEntry>> group_conflict;
  for (uint32_t place = 0; place < attrs.size(); ++place) {
    const std::string_view key = key_at(place);
    if (key == "c-bind") continue;
    const uint32_t key_hash = keys.wants_hashes() ? name_hash(key, lower) : 0;
    keys.add(place, key_hash);
    if (!c_keys) continue;
    const bool is_conditional = std::ranges::find(kConditionalTags, key) != kConditionalTags.end();
    const bool is_loop = std::ranges::find(kLoopTags, key) != kLoopTags.end();
    if (is_conditional || is_loop) {
      std::optional<GroupEntry>& entry = is_conditional ? conditional : loop;
      if (!entry) {
        entry = GroupEntry{key, &attrs[place].token};
      } else if (!group_conflict) {
        group_conflict.emplace(place, *entry);
      }
      continue;
    }
    if (attrs[place].kind == HtmlAttrKind::Meta) continue;
    const std::string_view logical = logical_name(key);
    if (lower && (equal_ignoring_ascii_case(logical, "class") || equal_ignoring_ascii_case(logical, "style"))) continue;
    logicals.add(place, logical.size() == key.size() ? key_hash : name_hash(logical, lower));
  }
  const std::optional<NameRepeat> duplicate = keys.first_repeat(
      [&](uint32_t a, uint32_t b) { return compare_names(key_at(a), key_at(b), lower); },
      [](const NameRepeat&) { return true; });
  const std::optional<NameRepeat> respelled = !c_keys ? std::nullopt : logicals.first_repeat(
      [&](uint32_t a, uint32_t b) { return compare_names(logical_name(key_at(a)), logical_name(key_at(b)), lower); },
      [&](const NameRepeat& repeat) {
        const std::string_view first = key_at(repeat.first), later = key_at(repeat.later);
        return first != later && !(component && is_event_or_props_attr(first) && is_event_or_props_attr(later));
      });

  constexpr uint32_t kNone = UINT32_MAX;
  const uint32_t at_duplicate = duplicate ? duplicate->later : kNone;
  const uint32_t at_group = group_conflict ? group_conflict->first : kNone;
  const uint32_t at_respelled = respelled ? respelled->later : kNone;
  if (at_duplicate != kNone && at_duplicate <= at_group && at_duplicate <= at_respelled) {
    const HtmlAttr& attr = attrs[at_duplicate];
    return fail_at(context, attr.token,
                   "Duplicate attribute '" + vesk::bounded_quote(attr.key.content) +
                       "' found. Each attribute name can only appear once (except 'c-bind').");
  }
  if (at_group != kNone && at_group < at_respelled) {
    const std::string_view key = key_at(at_group);
    const GroupEntry& entry = group_conflict->second;
    const bool is_conditional = std::ranges::find(kConditionalTags, key) != kConditionalTags.end();
    const std::string members = is_conditional ? "c-if, c-elif, c-else" : "c-for, c-empty";
    return fail_at(context, attrs[at_group].token,
                   "Cannot have both '" + vesk::bounded_quote(entry.key) + "' and '" + vesk::bounded_quote(key) +
                       "' attributes on the same tag. Only one control flow attribute from the group [" + members +
                       "] is allowed.");
  }
  if (respelled) {
    const std::string_view key = key_at(respelled->later), logical = logical_name(key);
    return fail_at(context, attrs[respelled->later].token,
                   "Attributes '" + vesk::bounded_quote(key_at(respelled->first)) + "' and '" +
                   vesk::bounded_quote(key) +
                       "' provide the same logical attribute '" +
                       vesk::bounded_quote(lower ? ascii_lowercase(logical) : std::string(logical)) +
                       "'. Choose one explicit spelling; use 'c-bind' for values supplied dynamically.");
  }
  if (conditional && loop && loop->key != "c-for")
    return fail_at(context, *loop->token,
                   "Cannot have '" + vesk::bounded_quote(conditional->key) + "' together with '" +
                   vesk::bounded_quote(loop->key) +
                       "'. '" + vesk::bounded_quote(conditional->key) +
                       "' has higher priority and will wrap the content before '" +
                       vesk::bounded_quote(loop->key) + "'.");
  return {};
}

/// Attribute values that must be present, and expressions that may not be
/// templates.
Status check_attribute_values(const HtmlStartTag& tag, const ParserContext& context) {
  const TokenText& name = tag.name.content;
  for (const HtmlAttr& attr : tag.attrs.flat()) {
    const std::string_view key = attr.key.content;
    // Read only where it matters: most static attributes need no value.
    const auto has_value = [&] { return attr.inner_value && !is_blank(attr.inner_value->content); };
    if (is_dynamic_tag_is_attr(name, key) && !has_value())
      return fail_at(context, attr.token, "Tag '<" + vesk::bounded_quote(name) +
                                          ">' static 'is' must have a non-empty value.");
    if (key == "name" && (name == "c-slot" || name == "c-fill") && !has_value())
      return fail_at(context, attr.token, "Tag '<" + vesk::bounded_quote(name) +
                                          ">' static 'name' must have a non-empty value.");
    if (attr.kind == HtmlAttrKind::Static || attr.kind == HtmlAttrKind::Meta) continue;
    if (attr.kind == HtmlAttrKind::Template) {
      if (key == "c-bind")
        return fail_at(context, attr.token,
                       "'c-bind' must be an expression that resolves to a mapping; template values are not allowed.");
      if (is_dynamic_tag_c_is_attr(name, key) || (name == "c-slot" && (key == "c-name" || key == "c-required")) ||
          (name == "c-fill" && key == "c-name"))
        return fail_at(context, attr.token,
                       "'" + vesk::bounded_quote(key) + "' on '<" + vesk::bounded_quote(name) +
                           ">' must be an expression; template values are not allowed.");
    }
    if (key == "c-else" || key == "c-empty" || has_value()) continue;
    if (key == "c-bind" || is_control_flow_tag(key))
      return fail_at(context, attr.token, "'" + vesk::bounded_quote(key) + "' attribute must have a non-empty value.");
    const std::string written(key);
    return fail_at(context, attr.token,
                   "Dynamic attribute '" + vesk::bounded_quote(written) + "' must have a non-empty value. Write '" +
                   vesk::bounded_quote(written.substr(2)) +
                       "' for a static boolean attribute, or give it an expression: " + vesk::bounded_quote(written) +
                       "=\"...\".");
  }
  return {};
}

/// A chained control-flow node must follow one of its predecessors, with
/// only White_Space text in between.
Status check_control_flow_chain(const Node& node, std::span<const TemplateElement> siblings,
                                const ParserContext& context) {
  const std::string_view role = effective_control_flow_name(node);
  const std::span<const std::string_view> allowed = control_flow_predecessors(role);
  if (allowed.empty()) return {};
  const auto fail = [&](std::string_view found) {
    std::string message = "Tag '<" + std::string(role) + ">' must follow one of: ";
    for (size_t i = 0; i < allowed.size(); ++i) message += (i ? ", <" : "<") + std::string(allowed[i]) + ">";
    return fail_at(context, node.start_tag().token, message.append(". ").append(found));
  };
  for (auto element = siblings.rbegin(); element != siblings.rend(); ++element) {
    if (const Text* text = std::get_if<Text>(&element->value); text != nullptr && is_blank(text->token.content))
      continue;
    const Node* sibling = element->node();
    if (sibling == nullptr) return fail("Found other content in between.");
    const std::string_view before = effective_control_flow_name(*sibling);
    if (std::ranges::find(allowed, before) != allowed.end()) return {};
    return fail("Found '<" + vesk::bounded_quote(before) + ">' instead.");
  }
  return fail("No previous tag found.");
}

/// Whether `collect_fills` of `body` finds a fill, decided by its children:
/// a `<c-fill>` among them, or a control-flow child whose body holds one
/// (which validating that child recorded in its `contains_fills`).
bool holds_a_fill(const Template& body) {
  return std::ranges::any_of(body.elements.flat(), [](const TemplateElement& element) {
    const Node* node = element.node();
    if (node == nullptr) return false;
    const TokenText& name = node->start_tag().name.content;
    if (name == "c-fill") return true;
    const NodeWithBody* with_body = std::get_if<NodeWithBody>(&node->value);
    return with_body != nullptr && is_control_flow_tag(name) && with_body->contains_fills;
  });
}

/// Attaches the validated `element` to `parent`: the declared slot of a
/// `<c-slot>`, `attribute_slots` and the slots of its body join the
/// parent's slots, its comments the parent's comments, the element its
/// elements.
void attach(TemplateElement&& element, std::vector<StaticNamedSlot>&& attribute_slots, Template& parent) {
  const Node& node = element.as_node();
  const HtmlStartTag& tag = node.start_tag();
  if (tag.name.content == "c-slot")
    if (std::optional<StaticNamedSlot> slot = declared_slot(tag)) parent.slots.push_back(std::move(*slot));
  for (StaticNamedSlot& slot : attribute_slots) parent.slots.push_back(std::move(slot));
  std::visit(
      [&](const auto& variant) {
        if constexpr (std::is_same_v<std::decay_t<decltype(variant)>, NodeWithBody>)
          parent.slots.append(variant.body.slots);
        parent.comments.append(variant.comments);
      },
      node.value);
  parent.elements.emplace_back(std::move(element));
}

}  // namespace

namespace {

/// Whether `text` starts with "c-" in some case: only such names can be
/// written in the wrong case.
bool is_c_name_in_any_case(std::string_view text) {
  return text.size() >= 2 && (text[0] == 'c' || text[0] == 'C') && text[1] == '-';
}

/// `check_tag_name_case` of a name that starts with "c-" in some case; out
/// of line, so that the check of every other name is a few compares.
[[gnu::noinline]] Status check_c_tag_name_case(const Token& name, bool is_end, const ParserContext& context) {
  const std::string_view text = name.content;
  const std::string p = is_end ? "/" : "";
  if (text[0] == 'C')
    return fail_at(context, name,
                   "Tolvo component tag prefixes are lowercase. Write '<" + p + "c-" +
                   vesk::bounded_quote(text.substr(2)) +
                       ">' instead of '<" + p + vesk::bounded_quote(text) + ">'.");
  // A reserved name is lower case: a name with no upper-case letter either
  // is one exactly or matches none of them ignoring case.
  if (text.size() >= 4 && text.size() <= 7 &&
      std::ranges::any_of(text.substr(2), [](char c) { return c >= 'A' && c <= 'Z'; }))
    for (std::string_view reserved : {"c-if", "c-for", "c-raw", "c-elif", "c-else", "c-fill", "c-slot", "c-empty"})
      if (text != reserved && equal_ignoring_ascii_case(text, reserved))
        return fail_at(context, name,
                       "Reserved Tolvo structural tags are lowercase. Write '<" + p + std::string(reserved) +
                           ">' instead of '<" + p + vesk::bounded_quote(text) + ">'.");
  return {};
}

}  // namespace

std::expected<void, TemplateParseError> check_tag_name_case(const Token& name, bool is_end,
                                                            const ParserContext& context) {
  // Both refusals concern names that start with "c-" in some case.
  if (!is_c_name_in_any_case(name.content)) return {};
  return check_c_tag_name_case(name, is_end, context);
}

std::expected<void, TemplateParseError> validate_tag(TemplateElement&& element,
                                                     std::vector<StaticNamedSlot>&& attribute_slots,
                                                     std::vector<OpenElement>& open_elements, Template& top_level,
                                                     const ParserContext& context, bool start_tag_checked) {
  Node& node = element.as_node();
  NodeWithBody* with_body = std::get_if<NodeWithBody>(&node.value);
  const HtmlStartTag& tag = node.start_tag();
  const std::string_view source = *context.source;
  Template& parent = open_elements.empty() ? top_level : open_elements.back().body;

  // Only components read their fills; any other node only needs to know
  // whether it holds one, which its children already know.
  std::vector<CollectedFill> fills;
  const bool c_name = tag.name.content.starts_with("c-");
  const bool component = c_name && !is_reserved_tag_name(tag.name.content);
  if (with_body != nullptr && component) fills = collect_fills(with_body->body.elements);
  // `check_tag_name_case`, its few compares made here.
  if (!start_tag_checked && is_c_name_in_any_case(tag.name.content))
    TOLVO_TRY_VOID(check_c_tag_name_case(tag.name, false, context));
  if (with_body != nullptr && is_c_name_in_any_case(with_body->end_tag.name.content))
    TOLVO_TRY_VOID(check_c_tag_name_case(with_body->end_tag.name, true, context));
  if (tag.name.content == "c-fill") TOLVO_TRY_VOID(check_fill_placement(tag, open_elements, context));
  // The checks below that these facts show to have nothing to find are
  // passed over: built-in tag rules are those of `c-` names, values matter
  // on `c-` tags and on valued attributes only, and a control-flow role
  // comes from a `c-` name or key.
  const AttributeFacts facts = read_attribute_facts(tag.attrs.flat());
  if (!start_tag_checked && facts.client_props) TOLVO_TRY_VOID(check_client_props_directives(tag, source));
  if (c_name || !context.user_rules->empty()) TOLVO_TRY_VOID(check_tag_rules(node, *context.user_rules, source));
  if (!start_tag_checked) {
    if (facts.meta) TOLVO_TRY_VOID(check_meta_attribute_placement(tag, source));
    TOLVO_TRY_VOID(check_attribute_spellings(tag, facts.c_key, context));
    if (c_name || facts.valued) TOLVO_TRY_VOID(check_attribute_values(tag, context));
  }
  // Only components have slots to fill.
  if (component) TOLVO_TRY_VOID(validate_component_slots(node, fills, context));
  // The parent's elements are being appended to by the builder alone: flat.
  const std::span<const TemplateElement> siblings = parent.elements.flat();
  if (c_name || facts.c_key) TOLVO_TRY_VOID(check_control_flow_chain(node, siblings, context));
  TOLVO_TRY_VOID(check_fill_grouping(node, siblings, open_elements, context));

  if (with_body != nullptr) with_body->contains_fills = component ? !fills.empty() : holds_a_fill(with_body->body);
  attach(std::move(element), std::move(attribute_slots), parent);
  return {};
}

std::expected<void, TemplateParseError> attach_taken_node(TemplateElement element,
                                                          std::vector<OpenElement>& open_elements,
                                                          Template& top_level, const ParserContext& context) {
  const Node& node = element.as_node();
  const HtmlStartTag& tag = node.start_tag();
  Template& parent = open_elements.empty() ? top_level : open_elements.back().body;
  if (tag.name.content == "c-fill") TOLVO_TRY_VOID(check_fill_placement(tag, open_elements, context));
  const std::span<const TemplateElement> siblings = parent.elements.flat();
  TOLVO_TRY_VOID(check_control_flow_chain(node, siblings, context));
  TOLVO_TRY_VOID(check_fill_grouping(node, siblings, open_elements, context));
  attach(std::move(element), {}, parent);
  return {};
}

}  // namespace tolvo::template_parser
