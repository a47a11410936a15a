// Release of nested code nodes without recursion.
#include "tolvo_template_parser/code_node.h"

#include <utility>

namespace tolvo::template_parser {

CodeNode::~CodeNode() {
  if (children.empty()) return;
  // The child lists are detached before they are released, so every
  // destructor run from here returns at once and the nesting is walked on
  // `pending` alone. Leaves (most nodes) are released where they stand.
  std::vector<std::vector<CodeNode>> pending;
  pending.push_back(std::exchange(children, {}));
  while (!pending.empty()) {
    std::vector<CodeNode> level = std::move(pending.back());
    pending.pop_back();
    for (CodeNode& child : level) {
      if (!child.children.empty()) pending.push_back(std::exchange(child.children, {}));
    }
  }
}

}  // namespace tolvo::template_parser
