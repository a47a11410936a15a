// The tree builder's checks and passes. FIXME: only the attaching of a
// validated node is done here; the checks themselves come with the
// validation work (see validation.h).
#include "tolvo_template_parser/validation.h"

#include <utility>

namespace tolvo::template_parser {

// Attaches a completed node to the body that encloses it, or to the top-level template when no
// element is open. The parent also receives the node's slots, comments and used variables. Each
// attachment lifts them one level, so a slot deep in the tree reaches the top as its ancestors are
// attached in turn.
std::expected<std::vector<Token>, TemplateParseError> parse_directive_attribute(std::string_view, uint64_t, uint64_t,
                                                                              std::vector<HtmlAttr>&,
                                                                              const ParserContext&) {
  return std::vector<Token>{};
}

std::expected<void, TemplateParseError> check_client_props_directives(const HtmlStartTag&, std::string_view) {
  return {};
}

std::expected<void, TemplateParseError> check_tag_rules(const Node&, const TagRulesMap&, std::string_view) {
  return {};
}

std::expected<void, TemplateParseError> check_meta_attribute_placement(const HtmlStartTag&, std::string_view) {
  return {};
}

std::expected<void, TemplateParseError> validate_tag(TemplateElement node,
                                                     std::vector<StaticNamedSlot> attribute_slots,
                                                     std::vector<OpenElement>& open_elements, Template& top_level,
                                                     const ParserContext&) {
  Template& parent = open_elements.empty() ? top_level : open_elements.back().body;
  // This reference points into `node`, so every read through it must come before `node` is moved
  // into the parent. `std::get` throws if the element holds anything but a `Node`.
  const Node& built = std::get<Node>(node.value);
  // Slots from attributes go in ahead of those from the body.
  parent.slots.insert(parent.slots.end(), std::make_move_iterator(attribute_slots.begin()),
                      std::make_move_iterator(attribute_slots.end()));
  std::visit(
      [&](const auto& variant) {
        // Body slots are copied, not moved, because the node keeps its own list.
        if constexpr (std::is_same_v<std::decay_t<decltype(variant)>, NodeWithBody>)
          parent.slots.insert(parent.slots.end(), variant.body.slots.begin(), variant.body.slots.end());
        // Only the node's own lists are read here, so entries held by its body alone do not reach
        // the parent.
        parent.comments.insert(parent.comments.end(), variant.comments.begin(), variant.comments.end());
        parent.used_variables.insert(parent.used_variables.end(), variant.used_variables.begin(),
                                     variant.used_variables.end());
      },
      built.value);
  parent.elements.push_back(std::move(node));
  return {};
}

std::vector<Token> refresh_used_variables(Template& t) { return t.used_variables; }

std::expected<void, TemplateParseError> check_variable_shadowing(const Template&, const ParserContext&) { return {}; }

}  // namespace tolvo::template_parser
