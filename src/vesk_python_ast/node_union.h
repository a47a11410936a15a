// NodeUnion: one of a fixed list of node records, stored in place.
//
// Every record of a union has the fields `range` (TextRange) and `node_index`
// (NodeIndex), which the union reads whatever its kind. The kind number of a
// record is its position in the list, so the order of the template arguments
// fixes the numbering that other code relies on. The value is as large as its
// largest record plus two tag bytes (rounded to alignment). It moves but never
// copies. Its special members are defined in node_union_impl.h and
// instantiated once, in the .cpp of the union that uses them, so that headers
// stay cheap to include.
//
// A move relocates: the record's bytes are copied and the source is marked
// hollow, which its destructor and assignments skip. Records must therefore
// hold nothing that points into the record itself (boxes, lists, compact
// texts, optional and variant values of those all qualify; a `std::string`
// with its inline buffer would not). A hollow value keeps its kind and range
// but owns nothing: it may only be assigned, destroyed, moved (the result is
// hollow too) or have its kind and range read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "vesk_python_ast/node_index.h"
#include "vesk_support/stop.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

namespace detail {

template <class... Ts>
struct TypeList {};

template <class T, class... Ts>
constexpr size_t index_of() {
  constexpr bool matches[] = {std::is_same_v<T, Ts>...};
  for (size_t i = 0; i < sizeof...(Ts); ++i)
    if (matches[i]) return i;
  return sizeof...(Ts);
}

template <class T, class... Ts>
struct FirstOf {
  using type = T;
};

template <class T, class... Ts>
inline constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

}  // namespace detail

template <class Kind, class... Records>
class NodeUnion {
 public:
  static constexpr size_t kKindCount = sizeof...(Records);
  /// The kind of record type R.
  template <class R>
  static constexpr Kind kind_of = static_cast<Kind>(detail::index_of<R, Records...>());
  template <class R>
  static constexpr bool holds_record = detail::is_one_of<R, Records...>;

  /// Moves `record` in (implicit, so a record converts where a union is wanted).
  template <class R>
    requires holds_record<std::remove_cvref_t<R>> && (!std::is_lvalue_reference_v<R>)
  NodeUnion(R&& record) noexcept  // NOLINT(google-explicit-constructor)
      : kind_(kind_of<std::remove_cvref_t<R>>), hollow_(false) {
    ::new (static_cast<void*>(storage_)) std::remove_cvref_t<R>(std::move(record));
  }

// GCC cannot see that a list grown from the shared empty header no longer
// points at it, and reports the copy into a list slot as an overflow.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  NodeUnion(NodeUnion&& other) noexcept : kind_(other.kind_), hollow_(other.hollow_) {
    std::memcpy(static_cast<void*>(storage_), static_cast<const void*>(other.storage_), sizeof storage_);
    other.hollow_ = true;
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  /// Replaces this value. `other` may be a part of this value (a child moved
  /// up into its parent's place): it is moved out before the old value is
  /// released.
  NodeUnion& operator=(NodeUnion&& other) noexcept;
  /// Replaces this value with `record`, which may be a part of this value
  /// (it is moved out first). The common step of a parse, `value =
  /// ExprCall{.func = std::move(value), ...}`, then costs one release of the
  /// old value instead of moving a whole union back and forth.
  template <class R>
    requires holds_record<std::remove_cvref_t<R>> && (!std::is_lvalue_reference_v<R>)
  NodeUnion& operator=(R&& record) noexcept {
    using Record = std::remove_cvref_t<R>;
    Record taken(std::move(record));
    if (!hollow_) destroy_record();
    kind_ = kind_of<Record>;
    hollow_ = false;
    ::new (static_cast<void*>(storage_)) Record(std::move(taken));
    return *this;
  }
  NodeUnion(const NodeUnion&) = delete;
  NodeUnion& operator=(const NodeUnion&) = delete;
  ~NodeUnion() {
    if (!hollow_) destroy_record();
  }

  Kind kind() const { return kind_; }
  template <class R>
  bool is() const {
    return kind_ == kind_of<R>;
  }
  /// The record if it is of type R, else null.
  template <class R>
  R* get_if() {
    return is<R>() ? std::launder(reinterpret_cast<R*>(storage_)) : nullptr;
  }
  template <class R>
  const R* get_if() const {
    return is<R>() ? std::launder(reinterpret_cast<const R*>(storage_)) : nullptr;
  }
  /// The record of type R; stops when it is of another kind.
  template <class R>
  R& as() {
    VESK_ASSERT(is<R>());
    return *std::launder(reinterpret_cast<R*>(storage_));
  }
  template <class R>
  const R& as() const {
    VESK_ASSERT(is<R>());
    return *std::launder(reinterpret_cast<const R*>(storage_));
  }
  /// The `range` of the record.
  TextRange range() const;
  /// The `node_index` of the record.
  const NodeIndex& node_index() const;

  /// The address of the record, whatever its kind.
  void* record() { return storage_; }
  const void* record() const { return storage_; }

  /// Calls f(record) with the record as its own type and returns the result.
  template <class F>
  decltype(auto) visit(F&& f) {
    return dispatch<Records...>(std::forward<F>(f), storage_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return dispatch<const Records...>(std::forward<F>(f), storage_);
  }

 private:
  // Destroys the held record (never a hollow one), leaving the storage raw.
  void destroy_record() noexcept;

  template <class... Rs, class F, class P>
  decltype(auto) dispatch(F&& f, P* storage) const {
    using First = typename detail::FirstOf<Rs...>::type;
    using Result = decltype(f(std::declval<First&>()));
    using Fn = Result (*)(F&, P*);
    static constexpr Fn kTable[] = {[](F& fn, P* p) -> Result { return fn(*std::launder(reinterpret_cast<Rs*>(p))); }...};
    return kTable[static_cast<size_t>(kind_)](f, storage);
  }

  alignas(Records...) unsigned char storage_[std::max({sizeof(Records)...})];
  Kind kind_;
  // Set on the source of a move: the record's bytes now belong to the
  // destination and are not destroyed here.
  bool hollow_;
};

}  // namespace vesk
