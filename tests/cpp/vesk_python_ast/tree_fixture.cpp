// Dumps of hand-built trees through node references.
#include "tree_fixture.h"

namespace vesk::test_support {

std::string_view kind_name(NodeKind kind) { return debug_name(kind); }

// Walks with its own stack instead of recursion, so a deep tree costs heap memory and not call
// stack. Range checks report a failure but do not stop the walk, so the dump is still complete.
std::string dump_in_source_order(NodeRef root, std::string_view source, std::vector<NodeKind>* seen) {
  struct Pending {
    NodeRef node;
    int depth;
  };
  std::vector<Pending> stack{{root, 0}};
  std::vector<NodeRef> children;
  std::string out;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (seen) seen->push_back(node.kind());
    TextRange range = node_range(node);
    std::string_view text = range.slice(source);
    size_t line_end = text.find('\n');
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += kind_name(node.kind());
    out += ": ";
    // For a one-line node `line_end` is `npos`, which makes `substr` take the whole text.
    out += text.substr(0, line_end);
    if (line_end != std::string_view::npos) out += " ...";
    out += '\n';

    // The vector is reused for every node, and `append_child_nodes` adds to it, so old children
    // must go first.
    children.clear();
    append_child_nodes(node, children);
    TextSize previous_end = range.start();
    for (NodeRef child : children) {
      TextRange child_range = node_range(child);
      EXPECT_TRUE(range.contains_range(child_range))
          << kind_name(child.kind()) << " " << to_string(child_range) << " outside " << kind_name(node.kind()) << " "
          << to_string(range);
      EXPECT_GE(child_range.start(), previous_end) << kind_name(child.kind()) << " " << to_string(child_range)
                                                   << " before its previous sibling in " << kind_name(node.kind());
      previous_end = child_range.end();
    }
    // Pushed in reverse so that the first child is popped next: for children a, b the whole
    // subtree of a is printed before b.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, depth + 1});
  }
  return out;
}

}  // namespace vesk::test_support
