// The fields of a node the compiler reads, whichever its variant.
#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/compiler/lowering.h"

namespace tolvo::template_parser {

// The generic lambda is compiled for every alternative of the variant, so each one must have this
// field. The explicit return type keeps a reference into `node`; a deduced one would copy the list
// and leave the result dangling.
const SharedList<Token>& node_used_variables(const Node& node) {
  return std::visit([](const auto& n) -> const SharedList<Token>& { return n.used_variables; }, node.value);
}

const SharedList<Token>& node_introduced_variables(const Node& node) {
  return std::visit([](const auto& n) -> const SharedList<Token>& { return n.introduced_variables; }, node.value);
}

bool node_contains_fills(const Node& node) {
  return std::visit([](const auto& n) { return n.contains_fills; }, node.value);
}

// The pointer aliases the body inside `node`, so edits through it change the node.
Template* node_body(Node& node) {
  auto* with_body = std::get_if<NodeWithBody>(&node.value);
  return with_body ? &with_body->body : nullptr;
}

// `<p>a</p>` starting at offset 0 gives 0 to 8.
CodeNode node_range(const Node& node) {
  const uint64_t start = node.start_tag().token.start_index;
  const auto* with_body = std::get_if<NodeWithBody>(&node.value);
  return code::range(start, with_body ? with_body->end_tag.token.end_index : node.start_tag().token.end_index);
}

}  // namespace tolvo::template_parser
