// Slots and fills: where a `<c-fill>` may stand, how fills mix with other
// content, a component's fills against its slot rules and slot-data shapes,
// and what a `<c-slot>` declares. `validate_tag` runs these at fixed steps.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/open_element.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"

namespace tolvo::template_parser {

/// One `<c-fill>` of a component body.
struct CollectedFill {
  const Node* fill;      // the fill node, inside the body it was collected from
  bool in_for = false;   // reached through a `c-for` tag
  bool nested = false;   // reached through any control-flow tag
};

/// The `<c-fill>` nodes of `body` in document order: its own, and those
/// inside control-flow tags with bodies, at any depth. The entries point
/// into `body`, which must outlive them. Walks on its own stack.
std::vector<CollectedFill> collect_fills(const SharedList<TemplateElement>& body);

/// Whether every element is a `<c-fill>`, a control-flow tag whose body
/// (if any) again holds only fills, or White_Space text.
bool holds_only_fills(const SharedList<TemplateElement>& elements);

/// Exactly `c-fill`, or a control-flow tag.
bool is_fill_or_control_flow_tag(std::string_view name);

/// A `<c-fill>` (start tag `fill`) must have a component as its nearest
/// enclosing open element that is not a control-flow tag.
std::expected<void, TemplateParseError> check_fill_placement(const HtmlStartTag& fill,
                                                             const std::vector<OpenElement>& open_elements,
                                                             const ParserContext& context);

/// Fills and control-flow tags stand grouped among siblings: `node` (being
/// completed) against `siblings`, the elements before it in its parent (the
/// body of the innermost of `open_elements`, or the top level).
std::expected<void, TemplateParseError> check_fill_grouping(const Node& node,
                                                            std::span<const TemplateElement> siblings,
                                                            const std::vector<OpenElement>& open_elements,
                                                            const ParserContext& context);

/// In a component body with fills, everything else stands inside the fills
/// (control-flow bodies are checked the same way; White_Space text passes).
std::expected<void, TemplateParseError> check_fill_siblings(const SharedList<TemplateElement>& elements,
                                                            const ParserContext& context);

/// The fills (`fills`, from `collect_fills` of its body) of the component
/// `node` against its slot rules: allowed slots, slot-data fields of `data`
/// bindings, duplicate static fills outside control flow, dynamic fills
/// beyond the free allowed slots, required slots. Nothing for other tags.
std::expected<void, TemplateParseError> validate_component_slots(const Node& node,
                                                                 const std::vector<CollectedFill>& fills,
                                                                 const ParserContext& context);

/// The slot a `<c-slot>` with start tag `slot` declares: named by its last
/// `name` (absent when a later `c-name` or `c-bind` makes it dynamic, or
/// when it has no value), "default" at the start tag when unnamed;
/// required when its last `required`, `c-required` or `c-bind` is
/// `required`, undecided for the other two, false without any.
std::optional<StaticNamedSlot> declared_slot(const HtmlStartTag& slot);

}  // namespace tolvo::template_parser
