// Release of nested code nodes without recursion.
#include "tolvo_template_parser/code_node.h"

#include <utility>

namespace tolvo::template_parser {

CodeNode::~CodeNode() {
  if (children.empty()) return;
  // Children are emptied before they are released, so every destructor run
  // from here returns at once and the nesting is walked on `pending` alone.
  std::vector<CodeNode> pending = std::exchange(children, {});
  while (!pending.empty()) {
    CodeNode last = std::move(pending.back());
    pending.pop_back();
    for (CodeNode& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

}  // namespace tolvo::template_parser
