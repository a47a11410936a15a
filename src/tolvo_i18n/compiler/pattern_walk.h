// The walk over the inline expressions of a pattern, in source order, on an
// explicit stack.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// Calls `visit(expression)` for every inline expression of `pattern`, each
/// before the expressions inside it, in this order: elements in order (text
/// elements give nothing); a placeable's inline expression, or a select's
/// selector and then each variant's value in variant order; inside a
/// function reference or a term reference with call arguments, the
/// positional arguments and then the named arguments' values; inside a
/// nested placeable, its expression. Message references, variables and
/// literals have nothing inside. The stack lives on the heap, so a tree of
/// any depth is walked in constant native stack.
namespace detail {
using WalkItem = std::variant<const vesk::fluent::Pattern*, const vesk::fluent::Expression*,
                              const vesk::fluent::InlineExpression*>;

// The walk's stack: the first items in place (most patterns need no more),
// the rest on the heap. Whenever the heap part holds items, the part in
// place is full, so popping the heap part first keeps the order. The items
// in place are made as they are pushed: a walk of a short pattern writes
// only the few it uses.
class WalkStack {
  static_assert(std::is_trivially_copyable_v<WalkItem> && std::is_trivially_destructible_v<WalkItem>);

 public:
  WalkStack() {}
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;

  template <class Item>
  void emplace_back(Item item) {
    if (size_ < kInPlace) {
      std::construct_at(&in_place_[size_++], item);
    } else {
      overflow_.emplace_back(item);
    }
  }
  void push_back(WalkItem item) { emplace_back(item); }
  bool empty() const { return size_ == 0; }
  WalkItem back() const { return overflow_.empty() ? in_place_[size_ - 1] : overflow_.back(); }
  void pop_back() {
    if (overflow_.empty()) {
      --size_;
    } else {
      overflow_.pop_back();
    }
  }

 private:
  static constexpr size_t kInPlace = 32;
  union {
    WalkItem in_place_[kInPlace];  // the first size_ are made
  };
  size_t size_ = 0;
  std::vector<WalkItem> overflow_;
};

template <class Visit>
void walk_inline_expressions(WalkItem start, Visit& visit) {
  namespace fl = vesk::fluent;
  using Item = WalkItem;
  WalkStack stack;
  stack.push_back(start);
  const auto push_arguments = [&](const fl::CallArguments& call) {
    for (size_t i = call.named.size(); i-- > 0;) stack.emplace_back(&call.named[i].value);
    for (size_t i = call.positional.size(); i-- > 0;) stack.emplace_back(&call.positional[i]);
  };
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (const auto* pattern_item = std::get_if<const fl::Pattern*>(&item)) {
      const auto& elements = (*pattern_item)->elements;
      for (size_t i = elements.size(); i-- > 0;) {
        if (const auto* placeable = std::get_if<fl::Placeable>(&elements[i].value))
          stack.emplace_back(&*placeable->expression);
      }
    } else if (const auto* expression_item = std::get_if<const fl::Expression*>(&item)) {
      const fl::Expression& expression = **expression_item;
      if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value)) {
        stack.emplace_back(inline_expression);
      } else {
        const auto& select = std::get<fl::SelectExpression>(expression.value);
        for (size_t i = select.variants.size(); i-- > 0;) stack.emplace_back(&select.variants[i].value);
        stack.emplace_back(&select.selector);
      }
    } else {
      const fl::InlineExpression& expression = *std::get<const fl::InlineExpression*>(item);
      visit(expression);
      if (const auto* function = std::get_if<fl::FunctionReference>(&expression.value)) {
        push_arguments(function->arguments);
      } else if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
        if (term->arguments) push_arguments(*term->arguments);
      } else if (const auto* placeable = std::get_if<fl::Placeable>(&expression.value)) {
        stack.emplace_back(&*placeable->expression);
      }
    }
  }
}
}  // namespace detail

template <class Visit>
void for_each_inline_expression(const vesk::fluent::Pattern& pattern, Visit&& visit) {
  detail::walk_inline_expressions(&pattern, visit);
}

}  // namespace tolvo::i18n
