// Moving a subtree's positions in place.
#include "tolvo_template_parser/position_shift.h"

#include <functional>
#include <variant>

namespace tolvo::template_parser {

bool BlockOwners::first_visit(const SharedBlock* block, uint32_t move) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t at = std::hash<const void*>{}(block) * 0x9E3779B97F4A7C15ull >> 20 & mask;
  while (slots_[at].first != nullptr) {
    if (slots_[at].first == block) {
      if (slots_[at].second != move) conflict_ = true;
      return false;
    }
    at = (at + 1) & mask;
  }
  slots_[at] = {block, move};
  ++used_;
  return true;
}

void BlockOwners::reserve(size_t blocks) {
  if (used_ != 0) return;
  size_t size = slots_.empty() ? 1024 : slots_.size();
  while (size < 2 * (blocks + 1)) size *= 2;
  if (size != slots_.size()) slots_.assign(size, {nullptr, 0});
}

void BlockOwners::grow() {
  std::vector<std::pair<const SharedBlock*, uint32_t>> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : 2 * old.size(), {nullptr, 0});
  used_ = 0;
  const size_t mask = slots_.size() - 1;
  for (const auto& slot : old) {
    if (slot.first == nullptr) continue;
    size_t at = std::hash<const void*>{}(slot.first) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    while (slots_[at].first != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
    ++used_;
  }
}

void shift_token(Token& t, const PositionShift& shift) {
  t.start_index += static_cast<uint64_t>(shift.bytes);
  t.end_index += static_cast<uint64_t>(shift.bytes);
  if (t.line_col.line == shift.first_line) t.line_col.column += static_cast<uint64_t>(shift.columns);
  t.line_col.line += static_cast<uint64_t>(shift.lines);
}

namespace {

class Shifter {
 public:
  Shifter(const PositionShift& shift, BlockOwners& owners, uint32_t move)
      : shift_(shift), owners_(owners), move_(move) {}

  void run(Template& body) {
    pending_.push_back(&body);
    drain();
  }

  void run(NodeWithBody& node) {
    with_body(node);
    drain();
  }

  void run(HtmlStartTag& tag, const SharedList<Token>& introduced) {
    start_tag(tag);
    tokens(introduced);
  }

  void run(HtmlEndTag& tag) { end_tag(tag); }

 private:
  void drain() {
    while (!pending_.empty()) {
      Template* t = pending_.back();
      pending_.pop_back();
      each(t->elements, [&](TemplateElement& element) { this->element(element); });
      comments(t->comments);
      each(t->slots, [&](StaticNamedSlot& slot) { token(slot.token); });
    }
  }

  // The used variables of a body or a node, and the comments of a node,
  // are joined from the lists of the expressions, attributes, tags and
  // bodies inside, without items of their own: the walk rewrites those
  // lists where they are held, and the joined lists, which share their
  // blocks, read the moved items without being walked. (An attribute's list
  // may itself be joined, from a nested template outside the tree: it is
  // walked whole.)
  //
  // A block with one reference is reached through that one holder only,
  // which the walk reaches once: it needs no note. Blocks held more than
  // once (parts shared by lists of one node or of a body and its elements)
  // are noted so that each is rewritten once and a block two moves reach
  // shows.
  template <class T, class F>
  void each(const SharedList<T>& list, F&& rewrite) {
    list.rewrite_shared_items(
        [&](const SharedBlock* block) { return block->is_unique() || owners_.first_visit(block, move_); }, rewrite);
  }

  void token(Token& t) { shift_token(t, shift_); }
  void token(std::optional<Token>& t) {
    if (t) token(*t);
  }
  void tokens(const SharedList<Token>& list) {
    each(list, [&](Token& t) { token(t); });
  }
  void comments(const SharedList<Comment>& list) {
    each(list, [&](Comment& c) {
      token(c.token);
      token(c.value);
    });
  }

  void start_tag(HtmlStartTag& tag) {
    token(tag.token);
    token(tag.name);
    each(tag.attrs, [&](HtmlAttr& attr) {
      token(attr.token);
      token(attr.key);
      token(attr.value);
      token(attr.inner_value);
      comments(attr.comments);
      tokens(attr.used_variables);
      if (attr.fill_data_pattern) {
        FillDataPattern& pattern = *attr.fill_data_pattern;
        token(pattern.token);
        token(pattern.whole);
        each(pattern.fields, [&](FillDataField& field) {
          token(field.source);
          token(field.target);
        });
        token(pattern.rest);
      }
    });
    comments(tag.comments);
  }

  void end_tag(HtmlEndTag& tag) {
    token(tag.token);
    token(tag.name);
    comments(tag.comments);
  }

  void element(TemplateElement& element) {
    if (Text* text = std::get_if<Text>(&element.value)) {
      token(text->token);
      return;
    }
    if (Expr* expr = std::get_if<Expr>(&element.value)) {
      token(expr->token);
      token(expr->value);
      tokens(expr->used_variables);
      comments(expr->comments);
      return;
    }
    Node& node = element.as_node();
    if (auto* leaf = std::get_if<NodeSelfClosing>(&node.value)) {
      start_tag(leaf->start_tag);
      tokens(leaf->introduced_variables);
      return;
    }
    with_body(std::get<NodeWithBody>(node.value));
  }

  void with_body(NodeWithBody& with_body) {
    start_tag(with_body.start_tag);
    end_tag(with_body.end_tag);
    tokens(with_body.introduced_variables);
    pending_.push_back(&with_body.body);
  }

  const PositionShift& shift_;
  BlockOwners& owners_;
  uint32_t move_;
  std::vector<Template*> pending_;
};

}  // namespace

void shift_positions(Template& body, const PositionShift& shift, BlockOwners& owners, uint32_t move) {
  Shifter(shift, owners, move).run(body);
}

void shift_positions(HtmlStartTag& tag, const SharedList<Token>& introduced, const PositionShift& shift,
                     BlockOwners& owners, uint32_t move) {
  Shifter(shift, owners, move).run(tag, introduced);
}

void shift_positions(HtmlEndTag& tag, const PositionShift& shift, BlockOwners& owners, uint32_t move) {
  Shifter(shift, owners, move).run(tag);
}

void shift_positions(NodeWithBody& node, const PositionShift& shift, BlockOwners& owners, uint32_t move) {
  Shifter(shift, owners, move).run(node);
}

}  // namespace tolvo::template_parser
