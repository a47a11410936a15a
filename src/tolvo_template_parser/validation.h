// The checks and passes the tree builder runs on what it builds: directive
// attributes (directive_attributes.cpp), the tag checks (tag_rule_check.cpp,
// attribute_placement.cpp), the gate of every completed tag
// (tag_validation.cpp, with the slot rules of slot_validation.h), and the
// scoping pass that finishes a template (variable_scoping.cpp).
//
// Every failure is placed at the span its contract names: a Syntax error
// there when the span is a valid range of the source, else a Value error
// with the message alone.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
                                                                              std::span<HtmlAttr> attrs,
                                                                              const ParserContext& context);

/// Refuses a `c-` tag name written in the wrong case: `C-` as prefix, or a
/// structural tag name not in lower case. `is_end` writes the name as an
/// end tag in the message. Errors at the name.
std::expected<void, TemplateParseError> check_tag_name_case(const Token& name, bool is_end,
                                                            const ParserContext& context);

/// Checks the client props directive of `tag`: `$c-props` and `c-$c-props`
/// written in lower case, `$c-props` with a non-blank value, either only on
/// component tags. Errors at the attribute.
std::expected<void, TemplateParseError> check_client_props_directives(const HtmlStartTag& tag,
                                                                      std::string_view source);

/// Checks the attribute names of `node`'s start tag against the built-in
/// rules of its name, or else the caller's `user_rules` under the name in
/// ASCII lower case (no rules: success). Meta attributes, `c-bind`, the
/// props directives and, on components, event attributes are not checked;
/// a `c-bind` switches off the required groups. Errors at the start tag.
std::expected<void, TemplateParseError> check_tag_rules(const Node& node, const TagRulesMap& user_rules,
                                                        std::string_view source);

/// Refuses the meta attributes `#c-key` and `#c-ignore` on the structural
/// tags. Errors at the attribute.
std::expected<void, TemplateParseError> check_meta_attribute_placement(const HtmlStartTag& tag,
                                                                       std::string_view source);

/// The gate of every completed tag but raw elements. In order, the first
/// failure ending the call: the case of `c-` names (start tag, then end
/// tag), the placement of a `<c-fill>`, the client props directive, the tag
/// rules, meta placement, attribute spellings (duplicates, control-flow
/// groups, two spellings of one logical attribute), control-flow priority,
/// attribute values, the component's slots and fills, the control-flow
/// chain among the preceding siblings, and the grouping of fills. Then it
/// sets `contains_fills` of a node with a body, declares the slot of a
/// `<c-slot>`, and attaches `node` (a `Node` element) to its parent, the
/// body of the innermost entry of `open_elements` (which does not hold the
/// node's own entry) or else `top_level`: the parent's `slots` get the
/// declared slot, `attribute_slots` and the slots of the node's body, its
/// `comments` those of the node, and its `elements` the node (whose used
/// variables the builder has already made final). On failure nothing in the
/// parent has changed. With `start_tag_checked` (a start tag taken over from
/// an earlier parse of the same bytes, where it passed), the checks that read
/// the start tag alone (the case of its name, the client props directives,
/// meta placement, attribute spellings and values) are passed over: they
/// would pass again.
std::expected<void, TemplateParseError> validate_tag(TemplateElement&& node,
                                                     std::vector<StaticNamedSlot>&& attribute_slots,
                                                     std::vector<OpenElement>& open_elements, Template& top_level,
                                                     const ParserContext& context, bool start_tag_checked = false);

/// The gate of a node taken over whole from an earlier parse of the same
/// bytes, which passed `validate_tag` there with no attribute slots: only
/// the checks that look outside the node run again (the placement of a
/// `<c-fill>`, the control-flow chain and the grouping of fills), then it
/// attaches `node` to its parent as `validate_tag` does. On failure nothing
/// in the parent has changed.
std::expected<void, TemplateParseError> attach_taken_node(TemplateElement node,
                                                          std::vector<OpenElement>& open_elements,
                                                          Template& top_level, const ParserContext& context);

/// The variable-shadowing check of one build. The tree builder tells it of
/// every start tag in source order (`add_node`) and of the end of every body
/// it opened (`close_body`); once the used variables of the template are
/// final, `check` refuses a variable introduced where its NFKC name is
/// already in use (read from the context, or introduced by an enclosing
/// node), twice by one node, or defined inside a template-valued attribute
/// where it is in use. The first such variable in source order fails, at the
/// variable. Only nodes that introduce names or carry a template-valued
/// attribute with variables are kept, so the check costs nothing where no
/// name is introduced and never walks the tree.
class ShadowingCheck {
 public:
  /// The node of start tag `tag`, whose directives introduce `introduced`.
  /// With `opens_body`, every node added until the matching `close_body`
  /// lies in its body.
  void add_node(const HtmlStartTag& tag, const SharedList<Token>& introduced, bool opens_body,
                const ParserContext& context);
  /// Ends the innermost body opened by `add_node`.
  void close_body() { open_.pop_back(); }
  /// Whether no node kept can fail the check.
  bool empty() const { return records_.empty(); }
  /// The number of nodes kept so far: it grows exactly when `add_node`
  /// keeps the node it was given.
  size_t kept() const { return records_.size(); }
  /// The kept node enclosing what is read now (-1: none).
  int32_t enclosing() const { return open_.empty() ? -1 : open_.back(); }
  /// Keeps again the nodes `first` to `end` of `previous`, the nodes of a
  /// body that a later parse takes over, as if added here: those whose
  /// enclosing kept node lay outside the body (`previous_enclosing` there)
  /// get `enclosing()`, and the places of their template-valued attributes
  /// move by `bytes`. Their introduced variables are the lists of the nodes
  /// taken over, already moved. False, with nothing kept, when a node's
  /// enclosing node lies outside the body but is not `previous_enclosing`.
  bool take_over(const ShadowingCheck& previous, size_t first, size_t end, int32_t previous_enclosing,
                 int64_t bytes);
  /// The places of template-valued attributes the kept nodes `first` to
  /// `end` read.
  template <class Visit>
  void for_each_nested(size_t first, size_t end, Visit&& visit) const {
    for (size_t i = first; i < end; ++i)
      for (const auto& nested : records_[i].nested) visit(nested.first);
  }
  /// Runs the check; `t` is the template built, its used variables final.
  /// With `previous`, the check of an earlier parse whose lists `t` may
  /// share: when both gather the same candidate names, the reads of the
  /// lists it already read are taken from there (see
  /// `SharedList::fold_names`).
  std::expected<void, TemplateParseError> check(const Template& t, const ParserContext& context,
                                               const ShadowingCheck* previous = nullptr);

 private:
  struct Record {
    SharedList<Token> variables;  // what the node introduces
    TokenText tag_name;           // for the messages
    /// The template-valued attributes with variables: their place in the
    /// nested-variable map, and whether they are read inside a `c-for` host.
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, bool>> nested;
    int32_t parent;   // the record of the nearest enclosing kept node, or -1
    bool opens_body;  // whether its names are in scope for the records inside it
  };
  std::vector<Record> records_;
  /// Per open body: the record of the nearest kept node enclosing what is
  /// read now (its own when it was kept), or -1.
  std::vector<int32_t> open_;
  /// The names `check` gathered, in order (each a bit of its fold over the
  /// used variables), and the generation of that fold: a later check that
  /// gathers the same names folds under the same generation.
  std::vector<std::string> candidates_;
  uint64_t fold_generation_ = 0;
};

}  // namespace tolvo::template_parser
