// Field tables: each record type lists its fields once, in declared order,
// and the generic tree walks (equality_walk.h, debug_printer.h) read records
// through them.
//
// Internal to this library. A table is a specialization of RecordFields<R>:
//
//   template <> struct RecordFields<ExprBinOp> {
//     static constexpr std::string_view name = "ExprBinOp";
//     static constexpr auto fields = std::tuple{Field<&ExprBinOp::left>{"left"}, ...};
//   };
//
// written with the VESK_RECORD macro below. A field reads a data member, or
// calls a function that computes the value (decoded flags, the three parts of
// a DebugText). A computed value that is not a reference must be a leaf of
// every walk that reads it, because walks keep pointers only to values that
// live in the tree.
//
// The container traits tell the walks how a field holds its children: one
// owned value (`is_box`), an optional one (`is_optional`), a list
// (`is_list`), a tagged union (`is_node_union`; `is_std_variant` for a
// std::variant or a type that wraps one).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

#include "vesk_python_ast/box.h"
#include "vesk_python_ast/node_union.h"
#include "vesk_python_ast/thin_list.h"

namespace vesk::detail {

/// One field of a record: its printed name and how to read it (a data
/// member, a const member function, or a function of the record).
template <auto Get>
struct Field {
  std::string_view name;

  /// The value of the field in `record`: a reference to a data member, or
  /// what the function returns.
  template <class R>
  static decltype(auto) get(const R& record) {
    if constexpr (std::is_member_object_pointer_v<decltype(Get)>) {
      return (record.*Get);
    } else if constexpr (std::is_member_function_pointer_v<decltype(Get)>) {
      return (record.*Get)();
    } else {
      return Get(record);
    }
  }
};

/// The table of record type R (undefined for types that are not records).
template <class R>
struct RecordFields;

template <class R>
concept Record = requires {
  RecordFields<R>::name;
  RecordFields<R>::fields;
};

template <class R>
inline constexpr size_t kFieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<R>::fields)>>;

// Container traits, specialized below for the syntax tree and in
// comparable_fields.h for the comparable form.
template <class T>
struct BoxTraits : std::false_type {};
template <class T>
struct OptionalTraits : std::false_type {};
template <class T>
struct ListTraits : std::false_type {};

template <class T>
struct BoxTraits<Box<T>> : std::true_type {};
template <class T>
struct OptionalTraits<OptBox<T>> : std::true_type {};
template <class T>
struct OptionalTraits<std::optional<T>> : std::true_type {};
template <class T>
struct ListTraits<ThinList<T>> : std::true_type {};

template <class T>
inline constexpr bool is_box = BoxTraits<T>::value;
template <class T>
inline constexpr bool is_optional = OptionalTraits<T>::value;
template <class T>
inline constexpr bool is_list = ListTraits<T>::value;

/// Types that are, or wrap, one std::variant: `get` returns the variant.
template <class T>
struct VariantAccess : std::false_type {};
template <class... Ts>
struct VariantAccess<std::variant<Ts...>> : std::true_type {
  static const std::variant<Ts...>& get(const std::variant<Ts...>& v) { return v; }
};
template <class T>
inline constexpr bool is_std_variant = VariantAccess<T>::value;

/// PyExpr, PyStmt, Pattern, TypeParam, PyMod (classes derived from NodeUnion).
template <class T>
inline constexpr bool is_node_union = requires(const T& t) {
  []<class Kind, class... Rs>(const NodeUnion<Kind, Rs...>&) {}(t);
};

}  // namespace vesk::detail

/// Declares the field table of record `R`; inside the field list, `Self` names
/// R. Use VESK_FIELD(member) and VESK_FIELD_AS(member, "printed name").
#define VESK_RECORD(R, printed_name, ...)                                  \
  template <>                                                              \
  struct RecordFields<R> {                                                 \
    using Self = R;                                                        \
    static constexpr std::string_view name = printed_name;                \
    static constexpr auto fields = std::tuple{__VA_ARGS__};               \
  }
#define VESK_FIELD(member) ::vesk::detail::Field<&Self::member>{#member}
#define VESK_FIELD_AS(member, printed) ::vesk::detail::Field<&Self::member>{printed}
#define VESK_COMPUTED(getter, printed) ::vesk::detail::Field<getter>{printed}
