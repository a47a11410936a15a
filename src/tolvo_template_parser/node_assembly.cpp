// Element node assembly.
#include "tolvo_template_parser/node_assembly.h"

#include <algorithm>
#include <string>
#include <utility>

#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {

BlockRef<const NameSet> introduced_names(const SharedList<Token>& introduced) {
  if (introduced.empty()) return {};
  auto* set = new NameSet;
  auto names = BlockRef<const NameSet>::adopt(set);
  for (const Token& token : introduced) set->names.push_back(vesk::to_nfkc(token.content));
  return names;
}

SharedList<Token> attribute_used_variables(const SharedList<HtmlAttr>& attrs, const BlockRef<const NameSet>& excluded) {
  SharedList<Token> used;
  for (const HtmlAttr& attr : attrs) used.append_excluding(attr.used_variables, excluded);
  return used;
}

NodeWithBody finish_with_body_node(HtmlStartTag start_tag, HtmlEndTag end_tag, Template body,
                                   SharedList<Token> introduced_variables) {
  NodeWithBody node;
  const BlockRef<const NameSet> excluded = introduced_names(introduced_variables);
  node.used_variables.append_excluding(body.used_variables, excluded);
  for (const HtmlAttr& attr : start_tag.attrs) node.used_variables.append_excluding(attr.used_variables, excluded);
  node.comments.append(body.comments);
  node.comments.append(end_tag.comments);
  for (const HtmlAttr& attr : start_tag.attrs) node.comments.append(attr.comments);
  node.comments.append(start_tag.comments);
  node.start_tag = std::move(start_tag);
  node.end_tag = std::move(end_tag);
  node.body = std::move(body);
  node.introduced_variables = std::move(introduced_variables);
  return node;
}

std::vector<Token> exclude_introduced_variables(std::vector<Token> tokens, const std::vector<Token>& introduced) {
  if (introduced.empty() || tokens.empty()) return tokens;
  // Nodes introduce a handful of names: a list searched in order beats a hash set.
  std::vector<std::string> names;
  names.reserve(introduced.size());
  for (const Token& token : introduced) names.push_back(vesk::to_nfkc(token.content));
  std::string name;
  std::erase_if(tokens, [&](const Token& token) {
    name.clear();
    vesk::append_nfkc(token.content, name);
    return std::find(names.begin(), names.end(), name) != names.end();
  });
  return tokens;
}

}  // namespace tolvo::template_parser
