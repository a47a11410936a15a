// The checks and passes the tree builder runs on what it builds: directive
// attributes, tag validation, and the scoping pass that finishes a template.
//
// The builder calls each of these at a fixed point; their contracts are
// stated here. FIXME: the judging itself (directives, tag rules, client
// props and meta placement, control-flow chains, slots and fills, scoping)
// is not in the tree yet: the directive parse introduces no variables, the
// checks accept every tag, `validate_tag` only attaches the node to its
// parent, and the scoping pass leaves the provisional used variables as
// they are.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/open_element.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/tag_rules.h"

namespace tolvo::template_parser {

/// Gives the directive attributes of one start tag their meaning (`c-bind`
/// on control tags, `<c-for>` `each`, `<c-fill>` `data` and `fallback`,
/// `cond`, `c-for`), updating `attrs` in place, and returns the variables
/// the tag introduces for its body. `tag_start` and `tag_end` are the start
/// tag's range in the source. Called once per start or self-closing tag,
/// after its attributes are parsed; on failure the caller drops the tag.
std::expected<std::vector<Token>, TemplateParseError> parse_directive_attribute(std::string_view tag_name,
                                                                              uint64_t tag_start, uint64_t tag_end,
                                                                              std::vector<HtmlAttr>& attrs,
                                                                              const ParserContext& context);

/// Checks the client props directive (`$c-props`, `c-$c-props`) of `tag`.
std::expected<void, TemplateParseError> check_client_props_directives(const HtmlStartTag& tag,
                                                                      std::string_view source);

/// Checks `tag` against the built-in rules of its name, or else the
/// caller's `user_rules`.
std::expected<void, TemplateParseError> check_tag_rules(const Node& node, const TagRulesMap& user_rules,
                                                        std::string_view source);

/// Checks where the meta attributes `#c-key` and `#c-ignore` of `tag` stand.
std::expected<void, TemplateParseError> check_meta_attribute_placement(const HtmlStartTag& tag,
                                                                       std::string_view source);

/// The gate of every completed tag but raw elements: runs the tag checks on
/// `node` (a `Node` element), then attaches it to its parent, the body of
/// the innermost entry of `open_elements` (which does not hold the node's
/// own entry) or else `top_level`: the parent's `slots` get
/// `attribute_slots` and the slots of the node's body, its `comments` and
/// `used_variables` get copies of the node's, and its `elements` the node.
/// On failure nothing in the parent has changed.
std::expected<void, TemplateParseError> validate_tag(TemplateElement node,
                                                     std::vector<StaticNamedSlot> attribute_slots,
                                                     std::vector<OpenElement>& open_elements, Template& top_level,
                                                     const ParserContext& context);

/// Recomputes the used variables of every node in `t` and of `t` itself
/// from what its elements read, in place, and returns the template's list.
std::vector<Token> refresh_used_variables(Template& t);

/// Refuses a variable introduced where its name is already in use in `t`
/// (read from the context, or introduced by an enclosing node).
std::expected<void, TemplateParseError> check_variable_shadowing(const Template& t, const ParserContext& context);

}  // namespace tolvo::template_parser
