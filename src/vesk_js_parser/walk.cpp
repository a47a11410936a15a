// The source-order walk, over an explicit stack.
#include "vesk_js_parser/walk.h"

#include <vector>

namespace vesk {

// Walks a tree in source order, calling `enter` before a node's children and `leave` after them.
// walk_js keeps the pending work on its own stack, and `enter` picks the visitor step by node
// kind.
bool JsVisitor::enter(const JsNode& node) {
  switch (node.kind) {
    case JsNodeKind::CallExpression: return visit_call(node);
    case JsNodeKind::AssignmentExpression: return visit_assignment(node);
    case JsNodeKind::FunctionDeclaration:
    case JsNodeKind::FunctionExpression: return visit_function(node);
    case JsNodeKind::ArrowFunctionExpression: return visit_arrow(node);
    case JsNodeKind::MethodDefinition: return visit_method(node);
    case JsNodeKind::PropertyDefinition: return visit_class_field(node);
    case JsNodeKind::StaticBlock: return visit_static_block(node);
    default: return true;
  }
}

void walk_js(const JsNode& root, JsVisitor& visitor) {
  // Entries: a node to enter, or (tagged by `leaving`) one to leave.
  struct Entry {
    const JsNode* node;
    bool leaving;
  };
  std::vector<Entry> stack;
  std::vector<JsNode*> children;
  stack.reserve(256);
  children.reserve(64);
  stack.push_back({&root, false});
  while (!stack.empty()) {
    const Entry entry = stack.back();
    stack.pop_back();
    if (entry.leaving) {
      visitor.leave(*entry.node);
      continue;
    }
    const bool descend = visitor.enter(*entry.node);
    // Pushed before the children, so it is popped after them, and also when the walk does not
    // descend.
    stack.push_back({entry.node, true});
    if (!descend) continue;
    // Room for the four child slots and the list items.
    if (children.size() < 4 + entry.node->count) children.resize(4 + entry.node->count);
    const size_t n = js_children_in_order(*entry.node, children.data());
    // Pushed in reverse, so that the first child is popped first.
    for (size_t i = n; i > 0; --i) stack.push_back({children[i - 1], false});
  }
}

}  // namespace vesk
