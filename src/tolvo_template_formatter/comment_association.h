// Comment association: the comment map of one formatting pass, the template
// comments lying in the gaps of a body, and the rules that tie each template
// comment to the item, attribute or tag it belongs to before whitespace
// around it may move.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// What a comment token is, from its text.
enum class CommentKind : uint8_t {
  TemplateComment = 0,  // "{#" … "#}"
  MarkupComment = 1,    // "<!--" … "-->"
  OtherComment = 2,     // anything else ("#" comments of Python code)
};

/// The kind of a comment token whose whole text is `content`.
CommentKind comment_kind(std::string_view content);

/// A comment's identity in the map: its absolute span and its kind.
struct CommentKey {
  uint64_t start = 0;
  uint64_t end = 0;
  CommentKind kind = CommentKind::TemplateComment;

  friend auto operator<=>(const CommentKey&, const CommentKey&) = default;
};

/// What a comment is tied to. The first three values are what an entry starts
/// with (its `CommentKind` + 0): only template comments start unassociated.
enum class CommentAssociation : uint8_t {
  Unassociated = 0,  // a template comment no walk has reached yet
  MarkupComment = 1,
  OtherComment = 2,
  LeadingItem = 3,
  TrailingItem = 4,
  DanglingInBody = 5,
  LeadingAttribute = 6,
  TrailingAttribute = 7,
  DanglingInStartTag = 8,
  InEndTag = 9,
  InAttributeValue = 10,
};

using OffsetPair = std::pair<uint64_t, uint64_t>;

/// One comment of the map with its association.
struct CommentEntry {
  std::optional<OffsetPair> scope;   // the body, tag or attribute it was associated in
  std::optional<OffsetPair> target;  // the item, attribute or end tag name it belongs to
  std::string text;                  // the comment token's text
  CommentKind kind = CommentKind::TemplateComment;
  CommentAssociation association = CommentAssociation::Unassociated;

  friend bool operator==(const CommentEntry&, const CommentEntry&) = default;
};

/// The comments of one parse, one entry per distinct key, ordered by key.
/// A lookup searches from where the last one ended, so lookups made in walk
/// order cost little each; iteration order is the key order.
class CommentMap {
 public:
  using Row = std::pair<CommentKey, CommentEntry>;

  /// One entry per distinct key of `comments` (absolute spans), each starting
  /// with the association its kind gives.
  static CommentMap from_comments(const template_parser::SharedList<template_parser::Comment>& comments);

  /// The entry of `key`, or null.
  CommentEntry* find(const CommentKey& key);
  const CommentEntry* find(const CommentKey& key) const;

  const std::vector<Row>& rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  /// The number of template comments no association has reached.
  size_t unassociated_count() const;

  friend bool operator==(const CommentMap& a, const CommentMap& b) { return a.rows_ == b.rows_; }

 private:
  // The first row at or after `from` whose key is `key`, or null; `from` is
  // the first row whose start is not below the key's.
  const CommentEntry* match_from(size_t from, const CommentKey& key) const;

  std::vector<Row> rows_;          // sorted by key, keys distinct
  std::vector<uint64_t> starts_;   // the rows' start offsets, packed for searching
  size_t finger_ = 0;              // where the last lookup ended
};

/// Looks `comment` up by its span plus `base` and its kind, and ties it to
/// `association` in `scope` with `target`, overwriting an earlier
/// association. Fails with kind `Invariant` when the map does not hold it.
std::expected<void, TemplateFormatFailure> associate_comment(CommentMap& map, const template_parser::Comment& comment,
                                                            uint64_t base, CommentAssociation association,
                                                            std::optional<OffsetPair> scope,
                                                            std::optional<OffsetPair> target);

/// The template comments of one parse's comment list, ordered by span and
/// without repeated spans: built once per parse, it lets every body find the
/// comments of its gaps by searching. Searches start where the last one
/// ended, so bodies searched in walk order cost little each.
class GapCommentIndex {
 public:
  explicit GapCommentIndex(const template_parser::SharedList<template_parser::Comment>& comments);

  size_t size() const { return slots_.size(); }
  /// The comment at `index` (a pointer into the indexed list).
  const template_parser::Comment* comment(size_t index) const { return slots_[index].comment; }
  /// Whether two indexed comments overlap (never in a parsed template); the
  /// searches then scan instead.
  bool overlapping() const { return overlapping_; }

 private:
  friend void collect_gap_comments(const std::vector<ItemSpan>&, GapCommentIndex&, uint64_t, uint64_t,
                                   std::vector<const template_parser::Comment*>&);

  // An indexed comment with its span, packed so that searches read no
  // comment.
  struct Slot {
    uint64_t start;
    uint64_t end;
    const template_parser::Comment* comment;
  };

  std::vector<Slot> slots_;  // ordered by span, spans distinct
  bool overlapping_ = false;
  size_t finger_ = 0;  // where the last search ended
};

/// The template comments of `index` lying within [`body_start`, `body_end`]
/// and inside none of `items` (the body's item spans, whitespace texts
/// included), in source order. Positions are those of the parse. When `items`
/// are ordered (`spans_ordered`) this costs a search from the index's last
/// position plus one per item that holds comments; otherwise the body's
/// comments are scanned against every item.
std::vector<const template_parser::Comment*> collect_gap_comments(const std::vector<ItemSpan>& items,
                                                                  GapCommentIndex& index, uint64_t body_start,
                                                                  uint64_t body_end);

/// `collect_gap_comments` into `out`, which is cleared first: a walk that
/// keeps one list for all its bodies allocates only when a body holds more
/// gap comments than any body before it.
void collect_gap_comments(const std::vector<ItemSpan>& items, GapCommentIndex& index, uint64_t body_start,
                          uint64_t body_end, std::vector<const template_parser::Comment*>& out);

/// Ties every gap comment of a body to its neighbours: `TrailingItem` of the
/// item it follows on the same line, else `LeadingItem` of the item that
/// follows it after whitespace only, else `DanglingInBody`. Whitespace texts
/// are never neighbours; they are told by their source, which is only
/// whitespace (the planner's span checks prove that the source is the
/// item's text). `spans` are the spans of the body's items (`item_spans`),
/// `gap_comments` its gap comments in source order, positions those of the
/// parse of `local_source`; recorded spans add `base`. Linear in the comments
/// plus the items and bytes next to them.
std::expected<void, TemplateFormatFailure> associate_body_comments(
    CommentMap& map, const std::vector<ItemSpan>& spans,
    const std::vector<const template_parser::Comment*>& gap_comments, std::string_view local_source, uint64_t base,
    uint64_t body_start, uint64_t body_end);

/// Ties every comment of a start tag to its attributes (`TrailingAttribute`,
/// `LeadingAttribute`, `DanglingInStartTag`), then every template comment
/// inside an attribute that no walk has reached yet to that attribute
/// (`InAttributeValue`).
std::expected<void, TemplateFormatFailure> associate_start_tag_comments(CommentMap& map,
                                                                       const template_parser::HtmlStartTag& tag,
                                                                       std::string_view local_source, uint64_t base);

/// Ties every comment of an end tag to the end tag's name (`InEndTag`).
std::expected<void, TemplateFormatFailure> associate_end_tag_comments(CommentMap& map,
                                                                     const template_parser::HtmlEndTag& tag,
                                                                     uint64_t base);

}  // namespace tolvo::template_formatter
