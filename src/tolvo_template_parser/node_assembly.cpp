// Element node assembly.
#include "tolvo_template_parser/node_assembly.h"

#include <algorithm>
#include <string>
#include <utility>

#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {
namespace {

template <class T>
void append_copies(std::vector<T>& out, const std::vector<T>& items) {
  out.insert(out.end(), items.begin(), items.end());
}

}  // namespace

std::vector<Token> attribute_used_variables(const std::vector<HtmlAttr>& attrs) {
  std::vector<Token> used;
  for (const HtmlAttr& attr : attrs) append_copies(used, attr.used_variables);
  return used;
}

NodeWithBody finish_with_body_node(HtmlStartTag start_tag, HtmlEndTag end_tag, Template body,
                                   std::vector<Token> introduced_variables) {
  NodeWithBody node;
  std::vector<Token> used = body.used_variables;
  for (const HtmlAttr& attr : start_tag.attrs) append_copies(used, attr.used_variables);
  node.used_variables = exclude_introduced_variables(std::move(used), introduced_variables);
  node.comments = body.comments;
  append_copies(node.comments, end_tag.comments);
  for (const HtmlAttr& attr : start_tag.attrs) append_copies(node.comments, attr.comments);
  append_copies(node.comments, start_tag.comments);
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
