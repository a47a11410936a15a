// Slots, fills and slot-data shapes.
#include "tolvo_template_parser/slot_validation.h"

#include <algorithm>
#include <set>
#include <string>

#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/tag_tables.h"
#include "vesk_unicode/white_space.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

// Decides where slot fills may stand inside component tags and whether they satisfy the
// component's slot rules, and reads what a slot tag declares. While siblings are still being
// gathered, placement and grouping are judged from the open elements and the nodes already
// completed. Once a component node is complete, the fills collected from its body are checked
// against its rules together with that body. Both stages see through control-flow tags but never
// enter the body of a fill or of a nested component. Attribute lists are read from the end, so the
// last relevant attribute decides. A check stops at its first error.
std::unexpected<TemplateParseError> fail_at(const ParserContext& context, const Token& token, std::string message) {
  return std::unexpected(error_at_token(context, token, std::move(message)));
}

// Text of zero length counts as blank too, since trimming it also leaves nothing.
bool is_blank(const Text& text) { return vesk::trim_white_space(text.token.content).empty(); }

// Null means the node has no body at all, which callers keep apart from an empty body. The pointer
// refers into `node` and is valid only as long as it.
const Template* body_of(const Node& node) {
  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  return with_body == nullptr ? nullptr : &with_body->body;
}

/// How a fill names its slot: the last `name`, `c-name` or `c-bind`.
struct FillName {
  enum Kind : uint8_t { None, Static, Dynamic } kind = None;
  std::string_view name;  // for a static name; empty when `name` has no value
};

FillName fill_name(const HtmlStartTag& tag) {
  const std::span<const HtmlAttr> attrs = tag.attrs.flat();
  // The scan runs backwards and stops at the first hit, so `name="a" c-bind="x"` is Dynamic while
  // `c-bind="x" name="a"` is Static with "a". A `name` without a value stays Static with an empty
  // name, unlike a fill with no naming attribute, which is None.
  for (auto attr = attrs.rbegin(); attr != attrs.rend(); ++attr) {
    const std::string_view key = attr->key.content;
    if (key == "name") return {FillName::Static, attr->inner_value ? attr->inner_value->content.view() : std::string_view()};
    if (key == "c-name" || key == "c-bind") return {FillName::Dynamic, {}};
  }
  return {};
}

/// The slot-data fields `fill` reads from slot `slot`, checked against the
/// `declared` fields.
std::expected<void, TemplateParseError> check_slot_data_fields(const HtmlStartTag& fill, std::string_view slot,
                                                               std::string_view tag_name,
                                                               const std::vector<std::string>& declared,
                                                               const ParserContext& context) {
  const std::span<const HtmlAttr> attrs = fill.attrs.flat();
  for (auto attr = attrs.rbegin(); attr != attrs.rend(); ++attr) {
    // A `c-bind` after `data` leaves the fields unjudged, so the check gives up without an error.
    // One before `data` is never reached, because the last `data` ends the loop.
    if (attr->key.content == "c-bind") return {};
    if (attr->key.content != "data") continue;
    // Without a parsed pattern there are no individual field names to compare.
    if (!attr->fill_data_pattern) return {};
    for (const FillDataField& field : attr->fill_data_pattern->fields) {
      // `source` is the name looked up in the declared shape, and the error points at that field's
      // token rather than at the whole fill. Only the first undeclared field is reported.
      if (std::ranges::find(declared, field.source.content.view()) != declared.end()) continue;
      std::string message = "Slot '" + vesk::bounded_quote(slot) + "' on tag '<" + vesk::bounded_quote(tag_name) +
                            ">' does not expose a slot-data field named '" + vesk::bounded_quote(field.source.content) +
                            "'. ";
      if (declared.empty()) {
        message += "This slot's declared data shape has no fields.";
      } else {
        message += "Available fields: ";
        vesk::append_bounded_join(message, declared, ", ");
        message += '.';
      }
      return fail_at(context, field.source, std::move(message));
    }
    return {};
  }
  return {};
}

/// Whether a component body has content of its own: a node, an expression
/// or text that is not White_Space.
bool has_content(const Template& body) {
  // Any element that is not text counts as content, so even a control-flow tag with an empty body
  // makes this true. An empty body gives false.
  return std::ranges::any_of(body.elements, [](const TemplateElement& element) {
    const Text* text = std::get_if<Text>(&element.value);
    return text == nullptr || !is_blank(*text);
  });
}

/// Calls `visit(element, in_for, nested)` on the elements of `body` in
/// document order, and on those inside every control-flow node with a body
/// (after the node itself); `in_for` and `nested` say whether the element
/// stands inside a `c-for` or any control-flow tag. Stops when `visit`
/// returns false. Walks on its own stack.
template <class Visit>
void walk_through_control_flow(const SharedList<TemplateElement>& body, Visit visit) {
  struct Frame {
    SharedList<TemplateElement>::const_iterator next;
    bool in_for, nested;
  };
  std::vector<Frame> stack;
  stack.push_back({body.begin(), false, false});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // A default-constructed iterator serves as the end mark of a list, so a frame needs no end of
    // its own. An empty body is pushed like any other and popped on the next turn.
    if (frame.next == SharedList<TemplateElement>::const_iterator()) {
      stack.pop_back();
      continue;
    }
    const TemplateElement& element = *frame.next;
    // The frame advances before the visit and before any push, so when the child frame is popped
    // the walk resumes at the following sibling instead of visiting this element again.
    ++frame.next;
    if (!visit(element, frame.in_for, frame.nested)) return;
    const Node* node = element.node();
    if (node == nullptr) continue;
    const std::string_view name = node->start_tag().name.content;
    // Only control-flow bodies are entered. Fills inside a nested component or inside another fill
    // therefore never reach `visit` as if they belonged to this body.
    if (const Template* inner = body_of(*node); inner != nullptr && is_control_flow_tag(name)) {
      // The child is built before the push because `push_back` may reallocate the stack and leave
      // `frame` dangling. `in_for` is inherited, so a fill in a `c-if` inside a `c-for` still
      // counts as being in the loop.
      Frame child{inner->elements.begin(), frame.in_for || name == "c-for", true};
      stack.push_back(std::move(child));
    }
  }
}

/// Whether a `<c-fill>` is among `siblings`, whose last node is `last`. Each
/// sibling passed the placement and grouping rules when it was completed,
/// so fills stand only where a fill may be placed, and every node after a
/// fill is a fill or a control-flow tag: the search stops early.
bool fill_among(std::span<const TemplateElement> siblings, const Node& last,
                const std::vector<OpenElement>& open_elements) {
  const std::string_view last_name = last.start_tag().name.content;
  if (last_name == "c-fill") return true;
  // A last node that is neither a fill nor control flow proves there is no fill before it, as the
  // grouping rule would have rejected it.
  if (!is_control_flow_tag(last_name)) return false;
  // The last node is control flow, which may stand anywhere, so the nearest open element that is
  // not control flow tells whether fills are possible here at all. At the top level or inside a
  // plain tag the answer is no, without searching the siblings.
  auto open = std::ranges::find_if(open_elements.rbegin(), open_elements.rend(), [](const OpenElement& element) {
    return !is_control_flow_tag(element.start_tag.name.content);
  });
  if (open == open_elements.rend()) return false;
  const std::string_view holder = open->start_tag.name.content;
  if (!holder.starts_with("c-") || is_reserved_tag_name(holder)) return false;
  // For siblings `c-fill`, `c-if` the search passes the `c-if` and finds the fill. For `div`,
  // `c-if` it stops at the `div`.
  for (auto element = siblings.rbegin(); element != siblings.rend(); ++element) {
    const Node* sibling = element->node();
    if (sibling == nullptr) continue;
    const std::string_view name = sibling->start_tag().name.content;
    if (name == "c-fill") return true;
    if (!is_fill_or_control_flow_tag(name)) return false;
  }
  return false;
}

}  // namespace

std::vector<CollectedFill> collect_fills(const SharedList<TemplateElement>& body) {
  std::vector<CollectedFill> fills;
  // The visitor always returns true because every fill is wanted. The stored node pointers refer
  // into `body`.
  walk_through_control_flow(body, [&](const TemplateElement& element, bool in_for, bool nested) {
    const Node* node = element.node();
    if (node != nullptr && node->start_tag().name.content == "c-fill")
      fills.push_back(CollectedFill{node, in_for, nested});
    return true;
  });
  return fills;
}

bool is_fill_or_control_flow_tag(std::string_view name) { return name == "c-fill" || is_control_flow_tag(name); }

bool holds_only_fills(const SharedList<TemplateElement>& elements) {
  bool only_fills = true;
  walk_through_control_flow(elements, [&](const TemplateElement& element, bool, bool) {
    // The assignment is also the return value, so the first offending element both records false
    // and ends the walk. An empty list leaves the initial true, and an expression fails below
    // because it is neither text nor a node.
    if (const Text* text = std::get_if<Text>(&element.value)) return only_fills = is_blank(*text);
    const Node* node = element.node();
    return only_fills = node != nullptr && is_fill_or_control_flow_tag(node->start_tag().name.content);
  });
  return only_fills;
}

std::expected<void, TemplateParseError> check_fill_placement(const HtmlStartTag& fill,
                                                             const std::vector<OpenElement>& open_elements,
                                                             const ParserContext& context) {
  for (auto open = open_elements.rbegin(); open != open_elements.rend(); ++open) {
    const TokenText& name = open->start_tag.name.content;
    // This test must come before the reserved-name test, since the control-flow names are reserved
    // as well. With `c-MyComp` > `c-if` > `c-fill` the `c-if` is skipped and the component accepts
    // the fill, whereas a `div` in between would reject it.
    if (is_control_flow_tag(name)) continue;
    if (is_reserved_tag_name(name) || !name.starts_with("c-"))
      return fail_at(context, fill.token,
                     "Tag '<c-fill>' cannot be inside '<" + vesk::bounded_quote(name) +
                         ">'. It must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>').");
    return {};
  }
  return fail_at(context, fill.token,
                 "Tag '<c-fill>' must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>').");
}

std::expected<void, TemplateParseError> check_fill_grouping(const Node& node,
                                                            std::span<const TemplateElement> siblings,
                                                            const std::vector<OpenElement>& open_elements,
                                                            const ParserContext& context) {
  const Node* previous = nullptr;
  // Text and expressions between the nodes are skipped here; `check_fill_siblings` judges those.
  for (auto element = siblings.rbegin(); element != siblings.rend() && previous == nullptr; ++element)
    previous = element->node();
  if (previous == nullptr) return {};
  const HtmlStartTag& tag = node.start_tag();
  // Without a fill on either side the rule does not apply, so `div` followed by `c-if` passes. A
  // `c-fill` needs no search, because its own presence brings the rule into force.
  if (tag.name.content != "c-fill" && !fill_among(siblings, *previous, open_elements)) return {};
  const HtmlStartTag& before = previous->start_tag();
  const bool current_grouped = is_fill_or_control_flow_tag(tag.name.content);
  const bool previous_grouped = is_fill_or_control_flow_tag(before.name.content);
  if (current_grouped != previous_grouped)
    return fail_at(context, tag.token,
                   "Tag '<" + vesk::bounded_quote(tag.name.content) + ">' cannot follow '<" +
                   vesk::bounded_quote(before.name.content) +
                       ">' here. '<c-fill>' (and control flow) tags must be grouped together, not mixed with other "
                       "tags.");
  if (!current_grouped) return {};
  // The previous node is examined again because it may have been completed before any fill was
  // seen: in `<c-if>text</c-if><c-fill>` the text becomes wrong only when the fill arrives.
  // Control-flow tags further back are not looked at here; `check_fill_siblings` walks the whole
  // body.
  for (const Node* checked : {&node, previous}) {
    const HtmlStartTag& start = checked->start_tag();
    const Template* body = body_of(*checked);
    if (body != nullptr && is_control_flow_tag(start.name.content) && !holds_only_fills(body->elements))
      return fail_at(context, start.token,
                     "Control flow tag '<" + vesk::bounded_quote(start.name.content) +
                         ">' is a sibling of '<c-fill>' but contains non-fill content. When mixed with '<c-fill>' "
                         "tags, control flow tags must contain only '<c-fill>' or other control flow tags.");
  }
  return {};
}

std::expected<void, TemplateParseError> check_fill_siblings(const SharedList<TemplateElement>& elements,
                                                            const ParserContext& context) {
  std::expected<void, TemplateParseError> status;
  walk_through_control_flow(elements, [&](const TemplateElement& element, bool, bool) {
    if (const Expr* expr = std::get_if<Expr>(&element.value)) {
      status = fail_at(context, expr->token,
                       "Expression cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' "
                       "tags, all other content must be inside the fills.");
    } else if (const Text* text = std::get_if<Text>(&element.value)) {
      if (!is_blank(*text))
        status = fail_at(context, text->token,
                         "Text cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' "
                         "tags, all other content must be inside the fills (whitespace-only text is allowed for "
                         "formatting).");
    } else if (const HtmlStartTag& tag = element.as_node().start_tag();
               !is_fill_or_control_flow_tag(tag.name.content)) {
      status = fail_at(context, tag.token,
                       "Tag '<" + vesk::bounded_quote(tag.name.content) +
                           ">' cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' "
                           "tags, all other content must be inside the fills.");
    }
    // The walk ends at the first failure, so `status` holds the earliest error in document order
    // and later elements cannot overwrite it.
    return status.has_value();
  });
  return status;
}

std::expected<void, TemplateParseError> validate_component_slots(const Node& node,
                                                                 const std::vector<CollectedFill>& fills,
                                                                 const ParserContext& context) {
  const HtmlStartTag& tag = node.start_tag();
  const std::string_view name = tag.name.content;
  if (!name.starts_with("c-") || is_reserved_tag_name(name)) return {};
  // A component without rules still goes through the sibling and duplicate checks, so it gets an
  // empty rule set instead of an early return. Its absent `allowed_slots` permits every name.
  static const TagRules kNoRules;
  const TagRules* found = tag_rules_for(name, *context.user_rules);
  const TagRules& rules = found != nullptr ? *found : kNoRules;
  const std::string tag_text(name);
  auto fail = [&](std::string message) { return fail_at(context, tag.token, std::move(message)); };

  // `fill_count` leaves out dynamic fills in loops but includes every other fill, even unnamed
  // ones and repeats in different branches. `filled` holds distinct static names only.
  size_t fill_count = 0;
  std::set<std::string_view, std::less<>> filled;
  bool some_dynamic_fill = false, dynamic_fill_in_loop = false;
  if (fills.empty()) {
    const Template* body = body_of(node);
    // A body without fills acts as one fill of the "default" slot, which can then meet a
    // requirement for "default". Blank text alone fills nothing.
    if (body != nullptr && has_content(*body)) {
      filled.insert("default");
      fill_count = 1;
      if (rules.allowed_slots && std::ranges::find(*rules.allowed_slots, "default") == rules.allowed_slots->end())
        return fail("Tag '<" + vesk::bounded_quote(tag_text) +
                    ">' does not allow a 'default' slot, but body content was provided.");
    }
  } else {
    if (const Template* body = body_of(node)) {
      auto siblings = check_fill_siblings(body->elements, context);
      if (!siblings) return siblings;
    }
    std::set<std::string_view, std::less<>> seen_outside, allowed_filled;
    size_t dynamic_outside = 0;
    for (const CollectedFill& collected : fills) {
      const HtmlStartTag& fill = collected.fill->start_tag();
      const FillName slot = fill_name(fill);
      if (slot.kind == FillName::Dynamic) {
        some_dynamic_fill = true;
        if (!collected.nested) ++dynamic_outside;
        // A dynamic fill in a loop stands for an unknown number of fills, so it sets a flag
        // instead of being counted. It is also nested, so `dynamic_outside` never includes it.
        if (collected.in_for)
          dynamic_fill_in_loop = true;
        else
          ++fill_count;
        continue;
      }
      if (slot.kind == FillName::Static) {
        if (rules.allowed_slots) {
          if (std::ranges::find(*rules.allowed_slots, slot.name) == rules.allowed_slots->end())
            return fail_at(context, fill.token,
                           "Tag '<" + vesk::bounded_quote(tag_text) + ">' does not allow a slot named '" +
                           vesk::bounded_quote(slot.name) + "'.");
          allowed_filled.insert(slot.name);
        }
        if (auto shape = rules.slot_data_fields.find(slot.name); shape != rules.slot_data_fields.end()) {
          auto fields = check_slot_data_fields(fill, slot.name, name, shape->second, context);
          if (!fields) return fields;
        }
        // Only fills outside control flow can collide for certain; the branches of a `c-if` and
        // `c-else` may both fill the same slot. The nesting test comes first so that nested names
        // are not entered into the set.
        if (!collected.nested && !seen_outside.insert(slot.name).second)
          return fail_at(context, fill.token,
                         "Duplicate <c-fill> with name='" + vesk::bounded_quote(slot.name) +
                             "' found. Each fill name can only appear once.");
        filled.insert(slot.name);
      }
      ++fill_count;
    }
    if (rules.allowed_slots && dynamic_outside > 0) {
      const size_t allowed = rules.allowed_slots->size();
      const size_t statically = allowed_filled.size();
      // Each dynamic fill outside control flow needs an allowed name of its own. With two allowed
      // slots, one filled statically, two dynamic fills give 2 + 1 > 2 and fail. Static names
      // count once each, including those inside control flow.
      if (dynamic_outside + statically > allowed)
        return fail("Tag '<" + vesk::bounded_quote(tag_text) + ">' allows " + std::to_string(allowed) +
                    " slot(s), but " +
                    std::to_string(statically) + " are statically filled and there are " +
                    std::to_string(dynamic_outside) +
                    " additional dynamic fill(s) outside control flow. The dynamic fill(s) will either duplicate an "
                    "existing slot or use a non-allowed name.");
    }
  }

  if (rules.required_slots.empty() || dynamic_fill_in_loop) return {};
  // Too few fills cannot cover the required slots whatever their dynamic names turn out to be: one
  // dynamic fill for two required slots fails here.
  if (fill_count < rules.required_slots.size())
    return fail("Tag '<" + vesk::bounded_quote(tag_text) + ">' requires " +
                std::to_string(rules.required_slots.size()) +
                " slot(s), but only " + std::to_string(fill_count) + " <c-fill> tag(s) were provided.");
  // A dynamic fill might supply any missing name, so the names are compared only when no fill is
  // dynamic. That comparison still matters after the count: two branches filling `a` count as 2,
  // yet leave a required `b` unfilled.
  if (some_dynamic_fill) return {};
  for (const std::string& required : rules.required_slots)
    if (!filled.contains(required))
      return fail("Tag '<" + vesk::bounded_quote(tag_text) + ">' must have a slot named '" + required + "'.");
  return {};
}

std::optional<StaticNamedSlot> declared_slot(const HtmlStartTag& slot) {
  StaticNamedSlot declared;
  bool named = false;
  const std::span<const HtmlAttr> attrs = slot.attrs.flat();
  // The loop ends at the last `name`, so a `c-bind` written before it does not make the slot
  // dynamic.
  for (auto attr = attrs.rbegin(); attr != attrs.rend() && !named; ++attr) {
    const std::string_view key = attr->key.content;
    if (key == "c-name" || key == "c-bind") return std::nullopt;
    if (key != "name") continue;
    if (!attr->inner_value) return std::nullopt;
    declared.token = *attr->inner_value;
    named = true;
  }
  // The made-up "default" token borrows the start tag's position, giving later messages about it a
  // place in the source.
  if (!named) declared.token = Token{"default", slot.token.start_index, slot.token.end_index, slot.token.line_col};
  declared.required = false;
  // This second scan is independent of where the name stood. In `required c-bind="x" name="a"` the
  // name is "a", but the `c-bind` after `required` leaves the flag undecided.
  for (auto attr = attrs.rbegin(); attr != attrs.rend(); ++attr) {
    const std::string_view key = attr->key.content;
    if (key == "c-bind" || key == "c-required") {
      declared.required.reset();
      break;
    }
    if (key == "required") {
      declared.required = true;
      break;
    }
  }
  return declared;
}

}  // namespace tolvo::template_parser
