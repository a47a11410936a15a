// The template syntax tree: plain value records built by the template parser.
//
// Records are values: a copy compares equal to its original and changing one
// never changes the other. Every list of the tree is a `SharedList`, whose
// storage copies share until one of them is written, so copying a record costs
// its own fields, never the subtree below it, and the lists a template gathers
// over its whole nesting (its comments, used variables and slots, a node's
// used variables and comments) share the lists of the bodies they come from
// instead of repeating them: a parsed tree takes memory linear in its text.
// Nothing refers to Python objects, so the parser, the compiler and the
// formatter work on these values and the conversion to Python happens only at
// the boundary. Records check nothing: positions and texts are stored as the
// producer gives them.
//
// A `Template` can nest bodies as deep as the input nests tags. Its equality
// (and the nested-form printer of ast_debug.h) walk the nesting with explicit
// stacks, and lists are released through the release queue of
// shared_list.h, so no input depth exhausts the C stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tolvo_template_parser/shared_list.h"
#include "tolvo_template_parser/token_text.h"
#include "vesk_source_file/line_index.h"

namespace tolvo::template_parser {

/// A line and column, 1-based as the parser fills them.
using LineCol = vesk::LineCol;

/// A positioned section of the template source: its text and where it lies.
struct Token {
  TokenText content;         // the source text of the section
  uint64_t start_index = 0;  // byte offset of its start in the whole source
  uint64_t end_index = 0;    // byte offset of its end (exclusive)
  LineCol line_col;          // where the section starts

  friend bool operator==(const Token&, const Token&) = default;
};

/// Token lists can leave out the tokens of names: a token is left out when
/// the NFKC form of its content is excluded.
template <>
struct ListExclusion<Token> {
  static constexpr bool supported = true;
  static bool excluded(const Token& token, const ExcludedNames& names);
};

/// A template comment `{# ... #}` or an HTML comment `<!-- ... -->`.
struct Comment {
  Token token;  // the whole comment with its delimiters
  Token value;  // the text between the delimiters

  friend bool operator==(const Comment&, const Comment&) = default;
};

/// One run of plain text.
struct Text {
  Token token;

  friend bool operator==(const Text&, const Text&) = default;
};

/// A template expression `{{ ... }}`.
struct Expr {
  Token token;                        // the whole expression with `{{` and `}}`
  Token value;                        // the expression between the delimiters
  SharedList<Token> used_variables;  // one token per variable it reads
  SharedList<Comment> comments;      // comments inside the expression

  friend bool operator==(const Expr&, const Expr&) = default;
};

/// How an attribute's value is processed. The numbers are fixed.
enum class HtmlAttrKind : uint8_t {
  Static = 0,      // literal text
  Expression = 1,  // an expression
  Template = 2,    // template markup
  Meta = 3,        // a `#c-` meta attribute, handled on its own
};

/// One field of a `<c-fill data="{ ... }">` binding.
struct FillDataField {
  Token source;  // the slot-data key
  Token target;  // the variable receiving it (the key itself without `as`)

  friend bool operator==(const FillDataField&, const FillDataField&) = default;
};

/// The parsed binding of a `<c-fill>` `data` attribute.
struct FillDataPattern {
  Token token;                        // the whole binding
  std::optional<Token> whole;         // the variable of a whole-record binding
  SharedList<FillDataField> fields;  // the fields of a field binding, in order
  std::optional<Token> rest;          // the `**` variable, if any

  friend bool operator==(const FillDataPattern&, const FillDataPattern&) = default;
};

/// An optional value kept on the heap: for a large field that few records
/// carry, so that the records without it stay small. A value like
/// `std::optional`: copying copies the value, comparing compares it (two
/// empty boxes are equal).
template <class T>
class Boxed {
 public:
  Boxed() noexcept = default;
  Boxed(std::nullopt_t) noexcept {}  // NOLINT: reads as an empty optional
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: reads as an optional
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(T value) {
    value_ = std::make_unique<T>(std::move(value));
    return *this;
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  /// The value; the box must not be empty.
  const T& operator*() const noexcept { return *value_; }
  T& operator*() noexcept { return *value_; }
  const T* operator->() const noexcept { return value_.get(); }
  T* operator->() noexcept { return value_.get(); }
  void reset() noexcept { value_.reset(); }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

/// One attribute of a start tag.
struct HtmlAttr {
  Token token;                        // the whole attribute as written
  Token key;                          // the key as written
  std::optional<Token> value;         // the value with its quotes; absent for a boolean attribute
  std::optional<Token> inner_value;   // the value without its quotes
  std::optional<char32_t> quote_char; // the enclosing quote, absent when unquoted
  HtmlAttrKind kind = HtmlAttrKind::Static;
  SharedList<Comment> comments;
  SharedList<Token> used_variables;  // one token per variable the value reads
  Boxed<FillDataPattern> fill_data_pattern;  // only on a direct `<c-fill>` `data`

  friend bool operator==(const HtmlAttr&, const HtmlAttr&) = default;
};

/// A start tag or a self-closing tag.
struct HtmlStartTag {
  Token token;  // the whole tag with `<`, `>` and `/`
  Token name;   // the tag name with its own position
  SharedList<HtmlAttr> attrs;
  bool is_self_closing = false;
  SharedList<Comment> comments;

  friend bool operator==(const HtmlStartTag&, const HtmlStartTag&) = default;
};

/// An end tag.
struct HtmlEndTag {
  Token token;
  Token name;
  SharedList<Comment> comments;

  friend bool operator==(const HtmlEndTag&, const HtmlEndTag&) = default;
};

/// A `<c-slot>` whose name is known at parse time.
struct StaticNamedSlot {
  Token token;                    // the slot name (the `name` attribute's inner value)
  std::optional<bool> required;  // absent: undecided; true: `required` given; false: none of the markers

  friend bool operator==(const StaticNamedSlot&, const StaticNamedSlot&) = default;
};

struct TemplateElement;

/// A template: the root of a parse, or the body of a node with a body.
///
/// Copy, move and destruction are those of its four lists (constant time);
/// equality walks nested bodies with an explicit stack.
struct Template {
  SharedList<TemplateElement> elements;  // in source order
  SharedList<Comment> comments;          // at every nesting level
  SharedList<Token> used_variables;      // variables read from the outside context
  SharedList<StaticNamedSlot> slots;     // statically named slots at every level

  Template() = default;
  Template(SharedList<TemplateElement> elements, SharedList<Comment> comments, SharedList<Token> used_variables,
           SharedList<StaticNamedSlot> slots);

  friend bool operator==(const Template& a, const Template& b);
};

/// A node without a body: `<img/>`, `<c-card/>`.
struct NodeSelfClosing {
  HtmlStartTag start_tag;  // the whole element
  SharedList<Token> used_variables;
  SharedList<Token> introduced_variables;
  SharedList<Comment> comments;  // comments in the node's tags
  bool contains_fills = false;

  friend bool operator==(const NodeSelfClosing&, const NodeSelfClosing&) = default;
};

/// A node with a body between its start and end tags.
struct NodeWithBody {
  HtmlStartTag start_tag;
  HtmlEndTag end_tag;
  Template body;
  SharedList<Token> used_variables;
  SharedList<Token> introduced_variables;
  SharedList<Comment> comments;
  bool contains_fills = false;

  friend bool operator==(const NodeWithBody&, const NodeWithBody&) = default;
};

/// An HTML element or component.
struct Node {
  std::variant<NodeSelfClosing, NodeWithBody> value;

  /// The start tag (either variant).
  const HtmlStartTag& start_tag() const;

  friend bool operator==(const Node&, const Node&) = default;
};

/// A node kept on the heap, so that an element record costs the size of an
/// expression however large a node is: bodies hold many elements, and most
/// of them are texts and expressions. A value like `Node`: copying copies
/// the node, comparing compares it. Never empty except after a move.
/// The node's storage is cut from per-thread chunks (see ast.cpp), so the
/// nodes of one parse cost a pointer bump each and lie close together.
class NodeBox {
 public:
  /// A box holding a default node, made in place: a builder fills it there.
  NodeBox();
  NodeBox(Node&& node);       // NOLINT: a node converts to its box
  NodeBox(const Node& node);  // NOLINT: a node converts to its box
  NodeBox(const NodeBox& other) : NodeBox(*other) {}
  NodeBox(NodeBox&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  NodeBox& operator=(const NodeBox& other) {
    if (this != &other) *this = NodeBox(other);
    return *this;
  }
  NodeBox& operator=(NodeBox&& other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~NodeBox();

  const Node& operator*() const noexcept { return *node_; }
  Node& operator*() noexcept { return *node_; }
  const Node* operator->() const noexcept { return node_; }
  Node* operator->() noexcept { return node_; }

  friend bool operator==(const NodeBox& a, const NodeBox& b) { return *a.node_ == *b.node_; }

 private:
  Node* node_;
};

/// One item of a template: a node, an expression or a text.
struct TemplateElement {
  std::variant<NodeBox, Expr, Text> value;

  /// The node this element holds, or null for an expression or a text.
  const Node* node() const {
    const NodeBox* box = std::get_if<NodeBox>(&value);
    return box != nullptr ? &**box : nullptr;
  }
  Node* node() {
    NodeBox* box = std::get_if<NodeBox>(&value);
    return box != nullptr ? &**box : nullptr;
  }
  /// The node this element holds; throws `std::bad_variant_access` (as
  /// `std::get`) when it holds none.
  const Node& as_node() const { return *std::get<NodeBox>(value); }
  Node& as_node() { return *std::get<NodeBox>(value); }

  friend bool operator==(const TemplateElement&, const TemplateElement&) = default;
};

}  // namespace tolvo::template_parser
