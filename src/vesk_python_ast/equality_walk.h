// EqualityWalk: structural equality of two trees over their field tables,
// with an explicit stack of pending pairs, so no depth of nesting reaches the
// C stack.
//
// Internal to this library. `Leaves` says which field types are compared as
// a whole and how:
//
//   template <class T> static constexpr bool is_leaf;
//   template <class Walk> static bool leaf_eq(Walk&, const T& a, const T& b);
//
// Every other type is a box, an optional, a list, a tagged union (NodeUnion or
// std::variant) or a record with a field table. Leaves, boxes, optionals and
// lists are compared at once; each pair of records or unions is pushed and
// compared when popped (the result does not depend on the order). The walk
// returns false at the first difference it meets.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "vesk_python_ast/field_table.h"
#include "vesk_python_ast/walk_stack.h"

namespace vesk::detail {

template <class Leaves>
class EqualityWalk {
 public:
  /// Whether `a` and `b` are equal, field by field.
  template <class T>
  bool equal(const T& a, const T& b) {
    if (!field(a, b)) return false;
    while (!pending_.empty()) {
      const Pair pair = pending_.pop();
      if (!pair.compare(*this, pair.a, pair.b)) return false;
    }
    return true;
  }

  /// Compares two values of one field: at once, or by pushing the pair.
  /// Leaves may call it for the parts they hold.
  template <class T>
  bool field(const T& a, const T& b) {
    if constexpr (Leaves::template is_leaf<T>) {
      return Leaves::leaf_eq(*this, a, b);
    } else if constexpr (is_box<T>) {
      return field(*a, *b);
    } else if constexpr (is_optional<T>) {
      if (static_cast<bool>(a) != static_cast<bool>(b)) return false;
      return !a || field(*a, *b);
    } else if constexpr (is_list<T>) {
      if (a.size() != b.size()) return false;
      for (decltype(a.size()) i = 0; i < a.size(); ++i) {
        if (!field(a[i], b[i])) return false;
      }
      return true;
    } else {
      pending_.push(Pair{&compare<T>, &a, &b});
      return true;
    }
  }

 private:
  struct Pair {
    bool (*compare)(EqualityWalk&, const void*, const void*);
    const void* a;
    const void* b;
  };

  template <class T>
  static bool compare(EqualityWalk& walk, const void* pa, const void* pb) {
    const T& a = *static_cast<const T*>(pa);
    const T& b = *static_cast<const T*>(pb);
    if constexpr (is_node_union<T>) {
      if (a.kind() != b.kind()) return false;
      return a.visit([&](const auto& ra) {
        using R = std::remove_cvref_t<decltype(ra)>;
        return walk.record(ra, *static_cast<const R*>(b.record()));
      });
    } else if constexpr (is_std_variant<T>) {
      const auto& va = VariantAccess<T>::get(a);
      const auto& vb = VariantAccess<T>::get(b);
      if (va.index() != vb.index()) return false;
      return std::visit(
          [&](const auto& alternative) {
            using V = std::remove_cvref_t<decltype(alternative)>;
            return walk.field(alternative, *std::get_if<V>(&vb));
          },
          va);
    } else {
      static_assert(Record<T>, "a field type without a field table");
      return walk.record(a, b);
    }
  }

  template <class R>
  bool record(const R& a, const R& b) {
    return std::apply([&](const auto&... fields) { return (field_of(fields, a, b) && ...); }, RecordFields<R>::fields);
  }

  template <class F, class R>
  bool field_of(const F& f, const R& a, const R& b) {
    using Value = std::remove_cvref_t<decltype(f.get(a))>;
    static_assert(std::is_lvalue_reference_v<decltype(f.get(a))> || Leaves::template is_leaf<Value>,
                  "a computed field must be a leaf: the walk keeps pointers to the values it pushes");
    return field(f.get(a), f.get(b));
  }

  WalkStack<Pair> pending_;
};

}  // namespace vesk::detail
