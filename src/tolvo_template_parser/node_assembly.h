// Element node assembly: a completed element with a body becomes its node,
// and a node's own introduced variables are removed from what it uses.
#pragma once

#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// The node of an element with a body, taking over its parts.
/// `used_variables` is the body's used variables followed by those of each
/// attribute of the start tag, without the introduced names (provisional:
/// the builder replaces it with `node_used_variables` once the body is
/// complete). `comments`
/// is the body's comments, the end tag's, each attribute's and the start
/// tag's own, in that order. `contains_fills` starts false. The lists share
/// the lists they are made of.
NodeWithBody finish_with_body_node(HtmlStartTag start_tag, HtmlEndTag end_tag, Template body,
                                   SharedList<Token> introduced_variables);

/// The same node with `used_variables` as given (the final list of
/// `node_used_variables`), for a builder that has it already, made as the
/// value of `node`: the parts are moved into it.
void assemble_with_body_node(Node& node, HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body,
                             SharedList<Token>&& introduced_variables, SharedList<Token>&& used_variables);

/// `tokens` without the names that `introduced` defines, names compared in
/// their NFKC form; kept tokens stay unchanged and in order. With nothing
/// introduced, `tokens` comes back as it is.
std::vector<Token> exclude_introduced_variables(std::vector<Token> tokens, const std::vector<Token>& introduced);

/// The NFKC forms of the names of `introduced`, for a list that leaves them
/// out (`SharedList::append_excluding`); null when there are none.
BlockRef<const NameSet> introduced_names(const SharedList<Token>& introduced);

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
