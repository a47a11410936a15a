// The Fluent syntax tree: a resource of messages, terms, comments and junk,
// every name, text and literal a SharedSourceSlice of the parsed source.
//
// Nodes are plain values. The parser cuts a tree's nodes and lists from one
// arena per parse (see TreeStorage in parser.h), and its slices borrow the
// source held there; such a tree is valid while its storage lives. Nodes
// built elsewhere, and every copy of a node, live on the heap. Copying a
// tree copies its nodes and shares (or borrows, as the original did) the
// source buffers of its slices. Nesting (placeables, call arguments) is
// bounded by whoever builds a tree (the parser's nesting limit); releasing a
// tree does not recurse through nested placeables (see Box).
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_fluent/shared_source_slice.h"

namespace vesk::fluent {

namespace detail {
/// Releases `node` with `release`; a release that starts while another runs
/// (a node freed inside a node being freed) is queued and run by the outer
/// one, so freeing a deep tree takes a constant depth of calls.
void release_deferred(void* node, void (*release)(void*));
}  // namespace detail

/// A list of a tree: from the parse's arena in a parsed tree, from the heap
/// elsewhere (a default list, and every copy).
template <class T>
using List = std::pmr::vector<T>;

namespace detail {
/// A node pointer whose low bit tells whether the node's memory belongs to
/// an arena (the node is then only destroyed) or to the heap (deleted), so
/// that a box takes one word. Every node type holds a pointer, so the bit
/// is free.
template <class T>
class TaggedNode {
 public:
  TaggedNode() = default;
  TaggedNode(T* node, bool in_arena) : bits_(reinterpret_cast<uintptr_t>(node) | (in_arena ? 1 : 0)) {
    static_assert(alignof(T) >= 2);
  }
  TaggedNode(TaggedNode&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  TaggedNode& operator=(TaggedNode&& other) noexcept {
    std::swap(bits_, other.bits_);
    return *this;
  }
  ~TaggedNode() { reset(); }

  T* get() const { return reinterpret_cast<T*>(bits_ & ~uintptr_t{1}); }
  /// Releases the node held, if any (see Box on how).
  void reset() {
    const uintptr_t bits = std::exchange(bits_, 0);
    if (bits == 0) return;
    T* node = reinterpret_cast<T*>(bits & ~uintptr_t{1});
    if ((bits & 1) != 0) {
      release_deferred(node, [](void* n) { static_cast<T*>(n)->~T(); });
    } else {
      release_deferred(node, [](void* n) { delete static_cast<T*>(n); });
    }
  }

 private:
  uintptr_t bits_ = 0;
};
}  // namespace detail

/// An owning pointer to one node that copies deeply and compares by value.
/// Never null except after being moved from. A node in an arena is only
/// destroyed, its memory going back with the arena; a copy is on the heap.
/// One word: whether the node is in an arena is a bit of its pointer.
template <class T>
class Box {
 public:
  /// A new default node on the heap, for a builder to fill in place.
  Box() : node_(new T(), false) {}
  explicit Box(T value) : node_(new T(std::move(value)), false) {}
  /// A new default node cut from `arena`, built in its place.
  explicit Box(std::pmr::memory_resource* arena) : node_(new (arena->allocate(sizeof(T), alignof(T))) T(), true) {}
  /// A new node cut from `arena`, holding `value`.
  Box(std::pmr::memory_resource* arena, T value)
      : node_(new (arena->allocate(sizeof(T), alignof(T))) T(std::move(value)), true) {}
  Box(const Box& other) : node_(new T(*other), false) {}
  Box(Box&& other) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) *this = Box(other);
    return *this;
  }
  Box& operator=(Box&& other) noexcept = default;

  T& operator*() const { return *node_.get(); }
  T* operator->() const { return node_.get(); }
  bool operator==(const Box& other) const { return **this == *other; }

 private:
  detail::TaggedNode<T> node_;
};

/// An owning pointer to at most one node: a Box that may be empty, for an
/// optional part that is large and rare, so that the node holding it stays
/// small. Reads like std::optional (`has_value`, `*`, `->`, `emplace`,
/// assignment of a value); copies deeply and compares by value, an empty
/// one equal only to an empty one. Releasing it does not recurse (see Box).
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}
  OptionalBox(T value) : node_(new T(std::move(value)), false) {}
  OptionalBox(const OptionalBox& other) {
    if (other.has_value()) node_ = detail::TaggedNode<T>(new T(*other), false);
  }
  OptionalBox(OptionalBox&& other) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) *this = OptionalBox(other);
    return *this;
  }
  OptionalBox& operator=(OptionalBox&& other) noexcept = default;
  OptionalBox& operator=(T value) {
    emplace(std::move(value));
    return *this;
  }
  OptionalBox& operator=(std::nullopt_t) {
    reset();
    return *this;
  }

  /// A new node on the heap, holding `value`, replacing any node held.
  T& emplace(T value) {
    detail::TaggedNode<T> next(new T(std::move(value)), false);
    node_ = std::move(next);
    return *node_.get();
  }
  /// A new node cut from `arena`, holding `value`, replacing any node held.
  T& emplace(std::pmr::memory_resource* arena, T value) {
    detail::TaggedNode<T> next(new (arena->allocate(sizeof(T), alignof(T))) T(std::move(value)), true);
    node_ = std::move(next);
    return *node_.get();
  }
  /// Releases the node held, if any.
  void reset() { node_.reset(); }

  bool has_value() const { return node_.get() != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *node_.get(); }
  T& operator*() { return *node_.get(); }
  const T* operator->() const { return node_.get(); }
  T* operator->() { return node_.get(); }
  bool operator==(const OptionalBox& other) const {
    if (!has_value() || !other.has_value()) return has_value() == other.has_value();
    return **this == *other;
  }

 private:
  detail::TaggedNode<T> node_;
};

/// A name: of a message, term, attribute, variable, function or argument,
/// or a variant key. A term's identifier is the name after its hyphen.
struct Identifier {
  SharedSourceSlice name;
  bool operator==(const Identifier&) const = default;
};

/// The raw text between the quotes, escape sequences not decoded.
struct StringLiteral {
  SharedSourceSlice value;
  bool operator==(const StringLiteral&) const = default;
};

/// The number as written: optional minus, digits, optional fraction.
struct NumberLiteral {
  SharedSourceSlice value;
  bool operator==(const NumberLiteral&) const = default;
};

struct InlineExpression;
struct NamedArgument;
struct Expression;

/// The arguments of a function call or a parameterised term reference.
struct CallArguments {
  List<InlineExpression> positional;
  List<NamedArgument> named;
  /// The offset just after the closing parenthesis.
  uint64_t end = 0;
  bool operator==(const CallArguments&) const = default;
};

/// `NAME(arguments)`.
struct FunctionReference {
  Identifier id;
  CallArguments arguments;
  bool operator==(const FunctionReference&) const = default;
};

/// `id` or `id.attribute`.
struct MessageReference {
  Identifier id;
  std::optional<Identifier> attribute;
  bool operator==(const MessageReference&) const = default;
};

/// `-id`, `-id.attribute`, either with optional call arguments.
struct TermReference {
  Identifier id;
  std::optional<Identifier> attribute;
  /// Boxed: most references have none, and the node stays small.
  OptionalBox<CallArguments> arguments;
  bool operator==(const TermReference&) const = default;
};

/// `$id`.
struct VariableReference {
  Identifier id;
  bool operator==(const VariableReference&) const = default;
};

/// `{ expression }`: in a pattern, or nested as an inline expression.
struct Placeable {
  Box<Expression> expression;
  bool operator==(const Placeable&) const = default;
};

struct InlineExpression {
  using Value = std::variant<StringLiteral, NumberLiteral, FunctionReference, MessageReference, TermReference,
                             VariableReference, Placeable>;

  /// An empty string literal. Written out rather than left to the
  /// compiler: a node made in place (a parser's list item, the expression
  /// of a new placeable) then builds its literal alone, where a
  /// value-initialised aggregate would have every byte zeroed first.
  /// (Defined below NamedArgument: building the value needs the
  /// destructors of every kind, a call's named arguments among them.)
  InlineExpression();
  /// A node holding `alternative`, one of the kinds of `Value`.
  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, InlineExpression> && std::is_constructible_v<Value, V &&>)
  InlineExpression(V&& alternative) : value(std::forward<V>(alternative)) {}

  Value value;
  bool operator==(const InlineExpression&) const = default;
};

/// `name: value`; the value is a string or number literal.
struct NamedArgument {
  Identifier name;
  InlineExpression value;
  bool operator==(const NamedArgument&) const = default;
};

inline InlineExpression::InlineExpression() : value(std::in_place_index<0>) {}

/// A run of text. The parser gives one per line of a pattern (or per piece
/// of a line between placeables); a line's last piece ends with the line
/// break as written when the pattern goes on.
struct TextElement {
  SharedSourceSlice value;
  bool operator==(const TextElement&) const = default;
};

struct PatternElement {
  std::variant<TextElement, Placeable> value;
  bool operator==(const PatternElement&) const = default;
};

/// The number of a pattern the parser did not number.
inline constexpr uint32_t kUnnumberedPattern = UINT32_MAX;

struct Pattern {
  List<PatternElement> elements;
  /// The pattern's number among the value and attribute patterns of the
  /// messages and terms of its parse, counted from 0 in source order (an
  /// entry's value before its attributes), so that a reader can keep facts
  /// of each pattern in an array instead of a table keyed by address. A
  /// variant's pattern, and every pattern built elsewhere than in the
  /// parser, is `kUnnumberedPattern`; the numbers of an entry that became
  /// Junk go to the entries after it. Not part of equality.
  uint32_t index = kUnnumberedPattern;
  bool operator==(const Pattern& other) const { return elements == other.elements; }
};

/// `[key] value`, or `*[key] value` for the default.
struct Variant {
  std::variant<Identifier, NumberLiteral> key;
  Pattern value;
  bool is_default = false;
  bool operator==(const Variant&) const = default;
};

/// `selector -> variants`.
struct SelectExpression {
  InlineExpression selector;
  List<Variant> variants;
  bool operator==(const SelectExpression&) const = default;
};

/// What a placeable holds.
struct Expression {
  using Value = std::variant<InlineExpression, SelectExpression>;

  /// An empty string literal, built alone (see InlineExpression): the
  /// variant's own default constructor is defaulted, so that a
  /// value-initialised one has its every byte zeroed first.
  Expression() : value(std::in_place_index<0>) {}
  /// A node holding `alternative`, either kind of `Value`.
  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, Expression> && std::is_constructible_v<Value, V &&>)
  Expression(V&& alternative) : value(std::forward<V>(alternative)) {}

  Value value;
  bool operator==(const Expression&) const = default;
};

/// `.id = value`.
struct Attribute {
  Identifier id;
  Pattern value;
  bool operator==(const Attribute&) const = default;
};

/// The text of a comment: one slice per line, without the leading hashes,
/// the space after them and the line break.
struct Comment {
  List<SharedSourceSlice> content;
  bool operator==(const Comment&) const = default;
};

struct Message {
  Identifier id;
  std::optional<Pattern> value;
  List<Attribute> attributes;
  /// The `#` comment directly above the message; boxed, as most messages
  /// have none.
  OptionalBox<Comment> comment;
  bool operator==(const Message&) const = default;
};

struct Term {
  Identifier id;
  Pattern value;
  List<Attribute> attributes;
  /// The `#` comment directly above the term; boxed, as most terms have
  /// none.
  OptionalBox<Comment> comment;
  bool operator==(const Term&) const = default;
};

/// `#` (comment), `##` (group comment) or `###` (resource comment).
enum class CommentLevel : uint8_t { kComment, kGroup, kResource };

/// A comment that stands alone in the resource.
struct CommentEntry {
  CommentLevel level = CommentLevel::kComment;
  Comment comment;
  bool operator==(const CommentEntry&) const = default;
};

/// Source the parser could not read: from the start of a broken entry to the
/// start of the next line that may begin an entry.
struct Junk {
  SharedSourceSlice content;
  bool operator==(const Junk&) const = default;
};

struct Entry {
  std::variant<Message, Term, CommentEntry, Junk> value;
  bool operator==(const Entry&) const = default;
};

/// A parsed Fluent source: its entries in source order.
struct Resource {
  List<Entry> entries;
  bool operator==(const Resource&) const = default;
};

}  // namespace vesk::fluent
