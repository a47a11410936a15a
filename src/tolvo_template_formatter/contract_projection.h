// Building the formatter contract projection of a template text: bodies with
// their gaps (structural or exact), tags, the comment inventory, attribute
// values and Python expressions.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/layout_classes.h"
#include "tolvo_template_formatter/projection.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/parse_error.h"

namespace tolvo::template_formatter {

class GapCommentIndex;

/// The `Python` projections of the expression texts projected so far, by
/// text, with the one-line form of each once asked for. A projection
/// depends on nothing but its text, so the projections of two texts that
/// share expressions (an input and its formatted output) may share one memo:
/// each distinct text is parsed once. Texts that fail are not kept.
class PythonProjectionMemo {
 public:
  /// The projection of `text`, made and kept on first use.
  std::expected<std::shared_ptr<const PythonValueProjection>, ProjectionError> project(std::string_view text,
                                                                                        std::string_view what);

  /// The one-line form of the `Python` value of `text`, made and kept on
  /// first use; the view lives as long as the memo.
  std::expected<std::string_view, ProjectionError> one_line(std::string_view text, std::string_view what);

 private:
  struct Entry {
    std::shared_ptr<const PythonValueProjection> value;
    std::optional<std::string> one_line;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  Entry* find_or_project(std::string_view text, std::string_view what, ProjectionError& error);

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

/// The projection of the template `text`, parsed with Python expressions and
/// the built-in tag rules; every offset checked or reported refers to `text`.
/// Nested bodies are projected with a stack on the heap; a template-valued
/// attribute is projected by a call of its own, which the quoting of values
/// keeps to a few levels. With `python`, Python texts are projected through
/// that memo, which must then outlive the projection; else the projection
/// keeps a memo of its own.
/// When `structural_gaps` is given, it receives the span of every
/// `Structural` gap of the text's own bodies (not those inside attribute
/// values); a body's gaps follow those of the bodies inside it.
std::expected<DocumentProjection, ProjectionError> build_contract_projection(
    std::string_view text, std::vector<ItemSpan>* structural_gaps = nullptr, PythonProjectionMemo* python = nullptr);

/// The same from `parsed`, the parse of `text` with Python expressions and
/// the built-in tag rules (a parse error fails as the parse inside would).
std::expected<DocumentProjection, ProjectionError> build_contract_projection(
    std::string_view text,
    const std::expected<template_parser::Template, template_parser::TemplateParseError>& parsed,
    std::vector<ItemSpan>* structural_gaps = nullptr, PythonProjectionMemo* python = nullptr);

/// The projection of a text as one flat list, for telling quickly whether
/// two texts project alike: the records of each element's tags where the
/// walk reaches it, then those of each body once its items are done (its
/// gaps, then its items, a node item naming the record of its node), the
/// top-level body's last. Two texts whose records are equal have equal
/// projections; records that differ say nothing more (the trees then tell).
struct ContractRecord {
  enum class Kind : uint8_t { Node, StartTagItem, EndTag, EndTagComment, EndTagSource, Body, Gap, Item };
  Kind kind = Kind::Node;
  /// `Node`: 1 when self-closing, plus 2 when the element has a body;
  /// `StartTagItem`, `Gap`, `Item`: the kind of the item or gap.
  uint8_t flag = 0;
  /// `Node`: its attributes (the next ones of `ContractRecords::attrs`);
  /// `EndTag`: its comments; `Body`: its items.
  uint32_t count = 0;
  /// `Node`: the `StartTagItem` records after it; a node `Item`: the index
  /// of its node's record.
  uint64_t ref = 0;
  /// The name, the item's or gap's text, or the end tag's source.
  std::string_view text;
  /// An expression `Item`: its value (whose one-line form is the item's
  /// text in the projection).
  const PythonValueProjection* python = nullptr;
};

struct ContractRecords {
  std::vector<ContractRecord> records;
  std::vector<AttrProjection> attrs;        // every start tag's, in the order their tags are recorded
  std::vector<CommentProjection> comments;  // as in `DocumentProjection`
};

bool operator==(const ContractRecord& a, const ContractRecord& b);
bool operator==(const ContractRecords& a, const ContractRecords& b);

/// The records of `text` from `parsed`, its parse as for
/// `build_contract_projection`, with Python texts projected through
/// `python` (which must outlive the records). The walk is that of
/// `build_contract_projection`, so it fails where that one fails, with the
/// same error. `room` records are reserved up front (0: a guess from the
/// size of the text).
std::expected<ContractRecords, ProjectionError> build_contract_records(
    std::string_view text,
    const std::expected<template_parser::Template, template_parser::TemplateParseError>& parsed,
    PythonProjectionMemo& python, size_t room = 0);

/// The same from `tree`, a parse of `text` that succeeded. The records view
/// `text` and `python` only, never `tree`, which may go first.
std::expected<ContractRecords, ProjectionError> build_contract_records(std::string_view text,
                                                                       const template_parser::Template& tree,
                                                                       PythonProjectionMemo& python, size_t room = 0);

/// The projection of one body of `source`: `elements` over [`start`, `end`),
/// in a parent of class `parent_class` named `parent_tag` (absent at the top
/// level). `comments` indexes the template comments of the whole parse;
/// expression items view their one-line forms in `python`.
std::expected<BodyProjection, ProjectionError> project_body(
    std::string_view source, const template_parser::SharedList<template_parser::TemplateElement>& elements,
    uint64_t start, uint64_t end, LayoutClass parent_class, std::optional<std::string_view> parent_tag,
    GapCommentIndex& comments, PythonProjectionMemo& python, std::vector<ItemSpan>* structural_gaps = nullptr);

/// The projection of a start tag of `source`.
std::expected<StartTagProjection, ProjectionError> project_start_tag(std::string_view source,
                                                                     const template_parser::HtmlStartTag& tag,
                                                                     PythonProjectionMemo* python = nullptr);

/// The projection of one attribute of a start tag named `tag_name`.
std::expected<AttrProjection, ProjectionError> project_attribute(std::string_view source, std::string_view tag_name,
                                                                 const template_parser::HtmlAttr& attr,
                                                                 PythonProjectionMemo* python = nullptr);

/// The `Python` projection of the expression `text`; a text that does not
/// parse fails with `PythonProjectionFailed` naming `what`.
std::expected<AttrValueProjection, ProjectionError> project_python(std::string_view text, std::string_view what);

/// A template-valued attribute's text split into the text up to and
/// including "<>", the template inside and the text from "</>" on, when the
/// trimmed text is a fragment; else empty prefix and suffix around the whole.
struct TemplateValueSplit {
  std::string_view prefix;
  std::string_view inner;
  std::string_view suffix;
};
TemplateValueSplit split_template_value(std::string_view text);

}  // namespace tolvo::template_formatter
