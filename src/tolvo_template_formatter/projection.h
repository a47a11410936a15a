// The formatter contract projection: the records that keep what formatting
// must not change in a template, their equality, their pretty (multi-line)
// and one-line printed forms, and the error of building or comparing them.
// A projection holds views: into the text it was built from, which must
// outlive it, and into the Python memo it was built with (which the
// projection keeps alive when it made the memo itself).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/shared_list.h"

namespace vesk {
class ComparableExpr;
}  // namespace vesk

namespace tolvo::template_formatter {

/// The lists of a projection. A projection has several per element and is
/// built and dropped whole, so they are cut from the per-thread chunks the
/// tree's lists come from rather than taken from the general allocator.
template <class T>
using ProjectionList = template_parser::ListItems<T>;

struct DocumentProjection;
struct NodeProjection;

/// The whitespace between two items of a body.
struct GapProjection {
  enum class Kind : uint8_t { Structural, Exact };
  Kind kind = Kind::Exact;
  std::string_view text;  // the gap's exact text; empty for `Structural`

  static GapProjection structural() { return {Kind::Structural, {}}; }
  static GapProjection exact(std::string_view text) { return {Kind::Exact, text}; }
  friend bool operator==(const GapProjection&, const GapProjection&) = default;
};

/// One item of a body: an element, a template expression (the one-line form
/// of its value's projection), a text with a non-whitespace character, or a
/// template comment standing in the body.
struct BodyItemProjection {
  enum class Kind : uint8_t { Node, Expr, Text, TemplateComment };
  Kind kind = Kind::Text;
  std::string_view text;                 // the payload of every kind but `Node`
  std::unique_ptr<NodeProjection> node;  // the payload of `Node`
};

/// One body: its items in source order and the gaps around them (one more
/// than the items).
struct BodyProjection {
  ProjectionList<BodyItemProjection> items;
  ProjectionList<GapProjection> gaps;
};

/// One entry of a start tag's `item_order`: an attribute (its key) or a
/// comment written between attributes (its whole text).
struct StartTagItemProjection {
  enum class Kind : uint8_t { Attr, Comment };
  Kind kind = Kind::Attr;
  std::string_view text;

  friend bool operator==(const StartTagItemProjection&, const StartTagItemProjection&) = default;
};

/// The value of a template-valued attribute: the text around an optional
/// "<>" … "</>" fragment and the projection of the template inside.
struct TemplateValueProjection {
  std::string_view prefix;
  std::unique_ptr<DocumentProjection> document;
  std::string_view suffix;
};

/// A Python value: the comparable form of its syntax tree and one
/// descriptor per comment ("text|before|same line|after"). Two values are
/// equal when their forms and descriptors are; the form is printed (as its
/// one-line debug text) only when a projection is.
struct PythonValueProjection {
  /// What the form views: the text, and its parse.
  struct Source;

  /// The form, with what it views (never null).
  std::shared_ptr<const Source> source;
  std::vector<std::string> comments;

  const vesk::ComparableExpr& form() const;
  /// The one-line debug text of the form.
  std::string syntax() const;

  friend bool operator==(const PythonValueProjection& a, const PythonValueProjection& b);
};

/// A Python value as attribute values hold it, shared with the memo that
/// made it.
using PythonValueRef = std::shared_ptr<const PythonValueProjection>;

/// The parsed binding of a `<c-fill>` `data` attribute.
struct FillDataProjection {
  std::optional<std::string> whole;
  std::vector<std::pair<std::string, std::string>> fields;  // (source, target)
  std::optional<std::string> rest;

  friend bool operator==(const FillDataProjection&, const FillDataProjection&) = default;
};

/// An attribute value: none, exact text, a template, Python or a fill-data
/// binding (variant order as printed). A Python value is shared with the
/// memo that made it; values compare by content.
struct AttrValueProjection {
  std::variant<std::monostate, std::string_view, TemplateValueProjection, PythonValueRef, FillDataProjection> value;
};

struct AttrProjection {
  std::string_view key;  // as written
  template_parser::HtmlAttrKind kind = template_parser::HtmlAttrKind::Static;
  std::optional<char32_t> quote_char;
  AttrValueProjection value;
};

struct StartTagProjection {
  std::string_view name;  // as written
  ProjectionList<AttrProjection> attrs;
  ProjectionList<StartTagItemProjection> item_order;
  bool is_self_closing = false;
};

struct EndTagProjection {
  std::string_view name;
  std::string_view source;                 // the whole end tag
  std::vector<std::string_view> comments;  // the comments inside it, in order

  friend bool operator==(const EndTagProjection&, const EndTagProjection&) = default;
};

struct NodeProjection {
  StartTagProjection start_tag;
  std::optional<EndTagProjection> end_tag;  // absent for a self-closing element
  std::optional<BodyProjection> body;       // absent for a self-closing element

  // One per element, cut from the per-thread chunks like the lists above.
  static void* operator new(size_t size) {
    static_assert(alignof(NodeProjection) <= template_parser::kListBlockAlign);
    return template_parser::take_list_block(size);
  }
  static void operator delete(void* block, size_t size) noexcept { template_parser::give_list_block(block, size); }
};

enum class CommentProjectionKind : uint8_t { Template, Html, Python };

struct CommentProjection {
  CommentProjectionKind kind = CommentProjectionKind::Template;
  std::string_view content;

  friend bool operator==(const CommentProjection&, const CommentProjection&) = default;
  /// By kind, then by content byte by byte.
  friend bool operator<(const CommentProjection& a, const CommentProjection& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.content < b.content;
  }
};

/// The projection of one template text.
struct DocumentProjection {
  BodyProjection body;
  std::vector<CommentProjection> comments;  // sorted by kind, then content
  std::shared_ptr<const void> owner;        // the Python memo, when this projection made it
};

bool operator==(const BodyItemProjection& a, const BodyItemProjection& b);
bool operator==(const BodyProjection& a, const BodyProjection& b);
bool operator==(const TemplateValueProjection& a, const TemplateValueProjection& b);
bool operator==(const AttrValueProjection& a, const AttrValueProjection& b);
bool operator==(const AttrProjection& a, const AttrProjection& b);
bool operator==(const StartTagProjection& a, const StartTagProjection& b);
bool operator==(const NodeProjection& a, const NodeProjection& b);
bool operator==(const DocumentProjection& a, const DocumentProjection& b);

/// The multi-line form: every nesting level indented four spaces more than
/// the line that opens it.
std::string pretty_print(const DocumentProjection& projection);

/// The one-line forms.
std::string one_line(const DocumentProjection& projection);
std::string one_line(const BodyItemProjection& item);
std::string one_line(const AttrValueProjection& value);
std::string one_line(const std::optional<std::string>& text);

/// The failure of building a projection, or the verdict that two differ.
struct ProjectionError {
  enum class Kind : uint8_t {
    ParseFailed,
    InvalidSpan,
    SpanMismatch,
    BodyItemsOutOfOrder,
    UnclaimedGapSource,
    Changed,
    PythonProjectionFailed,
  };
  Kind kind = Kind::ParseFailed;
  std::string what;     // InvalidSpan, SpanMismatch, PythonProjectionFailed
  std::string message;  // ParseFailed, PythonProjectionFailed
  uint64_t start = 0;   // InvalidSpan, SpanMismatch, UnclaimedGapSource; BodyItemsOutOfOrder: the offset
  uint64_t end = 0;
  uint64_t source_length = 0;  // InvalidSpan
  std::string before;          // Changed: pretty forms
  std::string after;

  static ProjectionError changed(const DocumentProjection& before, const DocumentProjection& after);

  /// The text users see.
  std::string text() const;

  friend bool operator==(const ProjectionError&, const ProjectionError&) = default;
};

}  // namespace tolvo::template_formatter
