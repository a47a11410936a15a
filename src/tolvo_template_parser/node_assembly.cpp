// Element node assembly.
#include "tolvo_template_parser/node_assembly.h"

#include <string>
#include <utility>

#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {

// Completes an element with a body as one node and works out which variables that node reads.
// `finish_with_body_node` passes the body's reads, the start tag and the introduced names to
// `node_used_variables`, which builds one set of normalised names and filters against it. The
// body's reads must be settled before that, since nothing here recomputes them.
BlockRef<const NameSet> introduced_names(const SharedList<Token>& introduced) {
  if (introduced.empty()) return {};
  auto* set = new NameSet;
  auto names = BlockRef<const NameSet>::adopt(set);
  for (const Token& token : introduced) set->names.push_back(vesk::to_nfkc(token.content));
  return names;
}

bool is_control_attribute(std::string_view key) {
  return key == "c-if" || key == "c-elif" || key == "c-else" || key == "c-for" || key == "c-empty";
}

bool is_c_for_host(const HtmlStartTag& tag, const SharedList<Token>& introduced) {
  const std::string_view name = tag.name.content;
  if (name == "c-for" || name == "c-fill" || introduced.empty()) return false;
  bool loops = false;
  tag.attrs.for_each([&](const HtmlAttr& attr) { loops = loops || attr.key.content == "c-for"; });
  return loops;
}

SharedList<Token> body_used_variables(const Template& body) {
  SharedList<Token> used;
  body.elements.for_each([&](const TemplateElement& element) {
    if (const Expr* expr = std::get_if<Expr>(&element.value)) {
      used.append(expr->used_variables);
    } else if (const Node* node = element.node()) {
      // The nested node's list is taken as it stands, so names it has already excluded do not
      // reappear in the outer body's reads.
      std::visit([&](const auto& variant) { used.append(variant.used_variables); }, node->value);
    }
  });
  return used;
}

void exclude_introduced_variables(SharedList<Token>& used, const SharedList<Token>& tokens,
                                  BlockRef<const NameSet> introduced) {
  used.append_excluding(tokens, std::move(introduced));
}

SharedList<Token> node_used_variables(const SharedList<Token>& body_reads, const HtmlStartTag& tag,
                                      const SharedList<Token>& introduced) {
  const BlockRef<const NameSet> excluded = introduced_names(introduced);
  SharedList<Token> used;
  exclude_introduced_variables(used, body_reads, excluded);
  const bool host = is_c_for_host(tag, introduced);
  tag.attrs.for_each([&](const HtmlAttr& attr) {
    // With `x` introduced by `c-for` on an `li`, a read of `x` in `title` is dropped, but one in
    // `c-if` or in `c-for` itself stays. On a tag that is no host, attribute reads of `x` all
    // stay.
    if (host && !is_control_attribute(attr.key.content)) {
      exclude_introduced_variables(used, attr.used_variables, excluded);
    } else {
      used.append(attr.used_variables);
    }
  });
  return used;
}

TemplateElement finish_with_body_node(HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body,
                                      SharedList<Token>&& introduced_variables) {
  // Has to come before the node is filled below, because it reads the body, the start tag and the
  // introduced names that are moved away there. The comment lists are gathered first for the same
  // reason.
  SharedList<Token> used = node_used_variables(body.used_variables, start_tag, introduced_variables);
  SharedList<Comment> comments;
  comments.append(body.comments);
  comments.append(end_tag.comments);
  start_tag.attrs.for_each([&](const HtmlAttr& attr) { comments.append(attr.comments); });
  comments.append(start_tag.comments);
  TemplateElement made;  // a node, filled in its box
  made.as_node().value.emplace<NodeWithBody>(std::move(start_tag), std::move(end_tag), std::move(body),
                                             std::move(used), std::move(introduced_variables), std::move(comments),
                                             false);
  return made;
}

}  // namespace tolvo::template_parser
