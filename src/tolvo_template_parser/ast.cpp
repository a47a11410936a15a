// Copy, equality and release of templates without recursion over nested bodies.
#include "tolvo_template_parser/ast.h"

#include <utility>

namespace tolvo::template_parser {
namespace {

using Elements = std::vector<TemplateElement>;

// The bodied node an element holds, or nullptr.
const NodeWithBody* with_body(const TemplateElement& element) {
  const Node* node = std::get_if<Node>(&element.value);
  return node != nullptr ? std::get_if<NodeWithBody>(&node->value) : nullptr;
}

NodeWithBody* with_body(TemplateElement& element) {
  Node* node = std::get_if<Node>(&element.value);
  return node != nullptr ? std::get_if<NodeWithBody>(&node->value) : nullptr;
}

// Copies `source` into the empty `target`. A bodied node is copied with an
// empty body element list, which is filled later from the work list; every
// target list is reserved to its final size first, so the pointers kept on
// the work list stay valid.
void copy_elements(Elements& target, const Elements& source) {
  std::vector<std::pair<Elements*, const Elements*>> work{{&target, &source}};
  while (!work.empty()) {
    auto [to, from] = work.back();
    work.pop_back();
    to->reserve(from->size());
    for (const TemplateElement& element : *from) {
      const NodeWithBody* node = with_body(element);
      if (node == nullptr) {
        to->push_back(element);
        continue;
      }
      // Built in place: the node is large, and moving it through temporaries costs.
      NodeWithBody& copy = to->emplace_back().value.emplace<Node>().value.emplace<NodeWithBody>();
      copy.start_tag = node->start_tag;
      copy.end_tag = node->end_tag;
      copy.body.comments = node->body.comments;
      copy.body.used_variables = node->body.used_variables;
      copy.body.slots = node->body.slots;
      copy.used_variables = node->used_variables;
      copy.introduced_variables = node->introduced_variables;
      copy.comments = node->comments;
      copy.contains_fills = node->contains_fills;
      work.emplace_back(&copy.body.elements, &node->body.elements);
    }
  }
}

// Moves the element lists of the bodies directly inside `elements` onto
// `pending`, leaving those bodies without elements.
void detach_bodies(Elements& elements, std::vector<Elements>& pending) {
  for (TemplateElement& element : elements) {
    NodeWithBody* node = with_body(element);
    if (node != nullptr && !node->body.elements.empty()) pending.push_back(std::exchange(node->body.elements, {}));
  }
}

}  // namespace

Template::Template() = default;

Template::Template(std::vector<TemplateElement> elements, std::vector<Comment> comments,
                   std::vector<Token> used_variables, std::vector<StaticNamedSlot> slots)
    : elements(std::move(elements)),
      comments(std::move(comments)),
      used_variables(std::move(used_variables)),
      slots(std::move(slots)) {}

Template::Template(const Template& other)
    : comments(other.comments), used_variables(other.used_variables), slots(other.slots) {
  copy_elements(elements, other.elements);
}

Template::Template(Template&& other) noexcept = default;

Template& Template::operator=(const Template& other) {
  if (this != &other) *this = Template(other);
  return *this;
}

Template& Template::operator=(Template&& other) noexcept {
  if (this != &other) {
    // Release the old elements through a temporary so that their nested
    // bodies go through the iterative release below.
    Template old(std::move(*this));
    elements = std::move(other.elements);
    comments = std::move(other.comments);
    used_variables = std::move(other.used_variables);
    slots = std::move(other.slots);
  }
  return *this;
}

// Each nested body's elements are moved out to `pending` before the list
// that holds it is released, so every release below is one level deep.
Template::~Template() {
  std::vector<Elements> pending;
  detach_bodies(elements, pending);
  while (!pending.empty()) {
    Elements items = std::move(pending.back());
    pending.pop_back();
    detach_bodies(items, pending);
  }
}

bool operator==(const Template& a, const Template& b) {
  std::vector<std::pair<const Template*, const Template*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->elements.size() != y->elements.size() || x->comments != y->comments ||
        x->used_variables != y->used_variables || x->slots != y->slots) {
      return false;
    }
    for (size_t i = 0; i < x->elements.size(); ++i) {
      const TemplateElement& ex = x->elements[i];
      const TemplateElement& ey = y->elements[i];
      const NodeWithBody* nx = with_body(ex);
      const NodeWithBody* ny = with_body(ey);
      if (nx == nullptr || ny == nullptr) {
        // Neither holds a body (or only one does, and the variants differ).
        if (nx != ny || !(ex == ey)) return false;
        continue;
      }
      if (nx->start_tag != ny->start_tag || nx->end_tag != ny->end_tag || nx->used_variables != ny->used_variables ||
          nx->introduced_variables != ny->introduced_variables || nx->comments != ny->comments ||
          nx->contains_fills != ny->contains_fills) {
        return false;
      }
      work.emplace_back(&nx->body, &ny->body);
    }
  }
  return true;
}

const HtmlStartTag& Node::start_tag() const {
  return std::visit([](const auto& node) -> const HtmlStartTag& { return node.start_tag; }, value);
}

}  // namespace tolvo::template_parser
