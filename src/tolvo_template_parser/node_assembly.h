// Element node assembly: a completed element with a body becomes its node,
// and a node's own introduced variables are removed from what it uses.
#pragma once

#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// The node of an element with a body, taking over its parts.
/// `used_variables` is the body's used variables followed by those of each
/// attribute of the start tag, without the introduced names (provisional:
/// the scoping pass recomputes it once the template is built). `comments`
/// is the body's comments, the end tag's, each attribute's and the start
/// tag's own, in that order. `contains_fills` starts false. The lists share
/// the lists they are made of.
NodeWithBody finish_with_body_node(HtmlStartTag start_tag, HtmlEndTag end_tag, Template body,
                                   SharedList<Token> introduced_variables);

/// `tokens` without the names that `introduced` defines, names compared in
/// their NFKC form; kept tokens stay unchanged and in order. With nothing
/// introduced, `tokens` comes back as it is.
std::vector<Token> exclude_introduced_variables(std::vector<Token> tokens, const std::vector<Token>& introduced);

/// The NFKC forms of the names of `introduced`, for a list that leaves them
/// out (`SharedList::append_excluding`); null when there are none.
BlockRef<const NameSet> introduced_names(const SharedList<Token>& introduced);

/// The used variables of every attribute, in attribute order, without the
/// names of `excluded` (shared, not copied).
SharedList<Token> attribute_used_variables(const SharedList<HtmlAttr>& attrs,
                                           const BlockRef<const NameSet>& excluded = {});

}  // namespace tolvo::template_parser
