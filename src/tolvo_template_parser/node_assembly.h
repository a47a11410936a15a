// Element node assembly: a completed element with a body becomes its node,
// and a node's own introduced variables are removed from what it uses.
#pragma once

#include <string_view>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// The node of an element with a body, completed when its end tag (or the
/// end of a raw element or text container) is read, taking over its parts,
/// which are moved into their fields once. `used_variables` is final at once
/// (`node_used_variables` of the body's used variables, which must be final:
/// `body_used_variables`), so that no later pass over the whole template
/// recomputes it. `comments` is the body's comments, the end tag's, each
/// attribute's and the start tag's own, in that order. `contains_fills`
/// starts false. The lists share the lists they are made of.
TemplateElement finish_with_body_node(HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body,
                                      SharedList<Token>&& introduced_variables);

/// The NFKC forms of the names of `introduced`, for
/// `exclude_introduced_variables`; null when there are none.
BlockRef<const NameSet> introduced_names(const SharedList<Token>& introduced);

/// Appends to `used` the tokens of `tokens` whose names are not among
/// `introduced` (`introduced_names`), names compared in their NFKC form;
/// kept tokens stay unchanged and in order, shared, not copied. With nothing
/// introduced (null) every token is kept, and no name is normalised.
void exclude_introduced_variables(SharedList<Token>& used, const SharedList<Token>& tokens,
                                  BlockRef<const NameSet> introduced);

/// Whether `key` is one of the control-flow attributes (`c-if`, `c-elif`,
/// `c-else`, `c-for`, `c-empty`).
bool is_control_attribute(std::string_view key);

/// A node whose `c-for` attribute loops over the element itself (a tag other
/// than `<c-for>` and `<c-fill>` with a `c-for` attribute and names
/// introduced): its loop names reach its content and its attributes other
/// than the control ones.
bool is_c_for_host(const HtmlStartTag& tag, const SharedList<Token>& introduced);

/// What a body reads: the used variables of its expressions and nodes, in
/// element order (every occurrence kept). Final once the lists of its
/// elements are, which holds for a body whose element has just completed.
SharedList<Token> body_used_variables(const Template& body);

/// The final used variables of a node: `body_reads` (empty for a node
/// without a body) without the names of `introduced`, then what each
/// attribute of `tag` reads, in attribute order; the names of `introduced`
/// are left out of the attributes only on the non-control attributes of a
/// `c-for` host. Shared, not copied.
SharedList<Token> node_used_variables(const SharedList<Token>& body_reads, const HtmlStartTag& tag,
                                      const SharedList<Token>& introduced);

}  // namespace tolvo::template_parser
