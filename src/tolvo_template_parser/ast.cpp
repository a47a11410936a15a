// Equality of templates without recursion over nested bodies, the storage of
// node boxes, and the name test of token-list exclusions.
#include "tolvo_template_parser/ast.h"

#include <new>
#include <utility>

#include "vesk_python_ast/node_blocks.h"
#include "vesk_unicode/nfkc.h"

namespace tolvo::template_parser {
namespace {

// The bodied node an element holds, or nullptr.
const NodeWithBody* with_body(const TemplateElement& element) {
  const Node* node = element.node();
  return node != nullptr ? std::get_if<NodeWithBody>(&node->value) : nullptr;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool ListExclusion<Token>::excluded(const Token& token, const ExcludedNames& names) {
  // ASCII text is its own NFKC form.
  if (is_ascii(token.content)) return names.contains(token.content);
  return names.contains(vesk::to_nfkc(token.content));
}

// A parse makes its nodes one after another and drops them together: taking
// them from the per-thread chunks of the syntax-tree blocks costs a pointer
// bump and reuses the memory of the previous parse.
NodeBox::NodeBox() {
  void* block = vesk::detail::take_node_block(sizeof(Node));
  node_ = new (block) Node();
}

NodeBox::NodeBox(Node&& node) {
  void* block = vesk::detail::take_node_block(sizeof(Node));
  node_ = new (block) Node(std::move(node));
}

NodeBox::NodeBox(const Node& node) : NodeBox(Node(node)) {}

NodeBox::~NodeBox() {
  if (node_ == nullptr) return;
  node_->~Node();
  vesk::detail::give_node_block(node_, sizeof(Node));
}

static_assert(alignof(Node) <= vesk::detail::kNodeBlockAlign);

Template::Template(SharedList<TemplateElement> elements, SharedList<Comment> comments,
                   SharedList<Token> used_variables, SharedList<StaticNamedSlot> slots)
    : elements(std::move(elements)),
      comments(std::move(comments)),
      used_variables(std::move(used_variables)),
      slots(std::move(slots)) {}

// Bodies are compared from a work list: a pair of bodied nodes is compared
// field by field here, and its two bodies join the list.
bool operator==(const Template& a, const Template& b) {
  std::vector<std::pair<const Template*, const Template*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->comments != y->comments || x->used_variables != y->used_variables || x->slots != y->slots) return false;
    if (x->elements.block() == y->elements.block()) continue;
    auto ix = x->elements.begin(), iy = y->elements.begin();
    const auto end = x->elements.end();
    for (; ix != end && iy != end; ++ix, ++iy) {
      const NodeWithBody* nx = with_body(*ix);
      const NodeWithBody* ny = with_body(*iy);
      if (nx == nullptr || ny == nullptr) {
        // Neither holds a body (or only one does, and the variants differ).
        if (nx != ny || !(*ix == *iy)) return false;
        continue;
      }
      if (nx->start_tag != ny->start_tag || nx->end_tag != ny->end_tag || nx->used_variables != ny->used_variables ||
          nx->introduced_variables != ny->introduced_variables || nx->comments != ny->comments ||
          nx->contains_fills != ny->contains_fills) {
        return false;
      }
      work.emplace_back(&nx->body, &ny->body);
    }
    if (ix != end || iy != end) return false;
  }
  return true;
}

const HtmlStartTag& Node::start_tag() const {
  return std::visit([](const auto& node) -> const HtmlStartTag& { return node.start_tag; }, value);
}

}  // namespace tolvo::template_parser
