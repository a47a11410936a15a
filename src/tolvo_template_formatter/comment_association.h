// Comment association: the comment map of one formatting pass, the template
// comments lying in the gaps of a body, and the rules that tie each template
// comment to the item, attribute or tag it belongs to before whitespace
// around it may move.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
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

/// One comment of the map with its association, as read back from the map.
struct CommentEntry {
  std::optional<OffsetPair> scope;   // the body, tag or attribute it was associated in
  std::optional<OffsetPair> target;  // the item, attribute or end tag name it belongs to
  std::string text;                  // the comment token's text
  CommentKind kind = CommentKind::TemplateComment;
  CommentAssociation association = CommentAssociation::Unassociated;

  friend bool operator==(const CommentEntry&, const CommentEntry&) = default;
};

/// The comments of one parse, one row per distinct key, ordered by key. The
/// keys, the associations and the texts are kept in three tables indexed by
/// row, so that searching reads only keys and associating writes only a
/// small record. A lookup searches from where the last one ended, so lookups
/// made in walk order cost little each.
class CommentMap {
 public:
  using Row = std::pair<CommentKey, CommentEntry>;

  /// Marks a row index that no row has.
  static constexpr size_t kNoRow = static_cast<size_t>(-1);

  /// One row per distinct key of `comments` (absolute spans) and of `more`
  /// (keys and texts of comments the list may lack), each starting with the
  /// association its kind gives. A key listed twice keeps its first text,
  /// `comments` before `more`.
  static CommentMap from_comments(const template_parser::SharedList<template_parser::Comment>& comments,
                                  std::span<const std::pair<CommentKey, std::string_view>> more = {});

  size_t size() const { return keys_.size(); }
  /// The row of `key`, or `kNoRow`.
  size_t row_of(const CommentKey& key);
  size_t row_of(const CommentKey& key) const;

  /// Row `row` (below `size()`): its key, text, association and the whole
  /// entry.
  const CommentKey& key(size_t row) const { return keys_[row]; }
  std::string_view text(size_t row) const { return texts_[row]; }
  CommentAssociation association(size_t row) const { return ties_[row].association; }
  CommentEntry entry(size_t row) const;

  /// The entry of `key`, or none.
  std::optional<CommentEntry> find(const CommentKey& key) const;
  /// Every row, in key order (a copy, for reading the whole map).
  std::vector<Row> rows() const;

  /// Ties row `row` (below `size()`) to `association` in `scope` with
  /// `target` (null: none), overwriting an earlier association.
  void tie(size_t row, CommentAssociation association, const OffsetPair* scope, const OffsetPair* target) {
    Tie& tie = ties_[row];
    tie.association = association;
    tie.has_scope = scope != nullptr;
    tie.scope = scope != nullptr ? *scope : OffsetPair{0, 0};
    tie.has_target = target != nullptr;
    tie.target = target != nullptr ? *target : OffsetPair{0, 0};
  }

  /// The number of template comments no association has reached.
  size_t unassociated_count() const;

  friend bool operator==(const CommentMap& a, const CommentMap& b) {
    return a.keys_ == b.keys_ && a.ties_ == b.ties_ && a.texts_ == b.texts_;
  }

  /// What association writes of a row: 40 bytes.
  struct Tie {
    OffsetPair scope{0, 0};
    OffsetPair target{0, 0};
    CommentAssociation association = CommentAssociation::Unassociated;
    bool has_scope = false;
    bool has_target = false;

    friend bool operator==(const Tie&, const Tie&) = default;
  };

  /// The first row whose key starts at or after `start` (`size()` when none).
  size_t first_row_from(uint64_t start) const;
  /// Row `row`'s association as written, and whether it is still the one
  /// `from_comments` gave it (its kind's, with no scope and no target).
  const Tie& tie_of(size_t row) const { return ties_[row]; }
  bool untouched(size_t row) const {
    const Tie& tie = ties_[row];
    return static_cast<uint8_t>(tie.association) == static_cast<uint8_t>(keys_[row].kind) && !tie.has_scope &&
           !tie.has_target;
  }
  /// Writes row `row`'s association as `tie` gives it.
  void set_tie(size_t row, const Tie& tie) { ties_[row] = tie; }

 private:
  friend class GapCommentIndex;  // finds its comments' rows in one merge

  // The first row at or after `from` whose key is `key`, or `kNoRow`; `from`
  // is the first row whose start is not below the key's.
  size_t match_from(size_t from, const CommentKey& key) const;

  std::vector<CommentKey> keys_;   // sorted, distinct
  std::vector<Tie> ties_;          // per row
  std::vector<std::string> texts_;  // per row: the comment token's text
  size_t finger_ = 0;              // where the last lookup ended
};

/// Looks `comment` up by its span plus `base` and its kind, and ties it to
/// `association` in `scope` with `target`, overwriting an earlier
/// association. Fails with kind `Invariant` when the map does not hold it.
std::expected<void, TemplateFormatFailure> associate_comment(CommentMap& map, const template_parser::Comment& comment,
                                                            uint64_t base, CommentAssociation association,
                                                            std::optional<OffsetPair> scope,
                                                            std::optional<OffsetPair> target);

/// The gap comments of one body, in source order: the comments themselves
/// and, beside each, its span in the parse, its row in the comment map the
/// index was made for and its place among the body's items, so that
/// association reads no comment, searches no map and searches no items. Kept
/// by a walk for all its bodies, it allocates only when a body holds more gap
/// comments than any before it.
struct GapComments {
  struct Slot {
    uint64_t start;
    uint64_t end;
    size_t row;     // `CommentMap::kNoRow` when the index has no map or the map lacks the comment
    size_t before;  // the number of the body's items before the comment (when `placed`)
  };

  std::vector<const template_parser::Comment*> comments;
  std::vector<Slot> slots;  // one per comment, same order
  // Whether every comment lies between items `before` − 1 and `before` of
  // `placed_items` (the `placed_count` item spans they were collected
  // among), those items being ordered and disjoint and the comments too.
  // Association then takes each comment's neighbours from there.
  bool placed = false;
  const ItemSpan* placed_items = nullptr;
  size_t placed_count = 0;

  size_t size() const { return comments.size(); }
  bool empty() const { return comments.empty(); }
  void clear() {
    comments.clear();
    slots.clear();
    placed = false;
    placed_items = nullptr;
    placed_count = 0;
  }
};

/// The template comments of one parse's comment list, ordered by span and
/// without repeated spans: built once per parse, it lets every body find the
/// comments of its gaps by searching. A search starts where the last one
/// began, so bodies searched in walk order (a body before the bodies of its
/// items, items in order) cost little each, and a body without comments
/// costs one comparison.
class GapCommentIndex {
 public:
  /// Indexes `comments`. With `map`, every indexed comment also gets its row
  /// in `map`, found by its span plus `base` (the map must outlive the
  /// index's use, and its rows must not change).
  explicit GapCommentIndex(const template_parser::SharedList<template_parser::Comment>& comments,
                           CommentMap* map = nullptr, uint64_t base = 0);

  size_t size() const { return count_; }
  /// The comment at `index` (a pointer into the indexed list).
  const template_parser::Comment* comment(size_t index) const { return slots_[index].comment; }
  /// Whether two indexed comments overlap (never in a parsed template); the
  /// searches then scan instead.
  bool overlapping() const { return overlapping_; }

 private:
  friend void collect_gap_comments(const std::vector<ItemSpan>&, GapCommentIndex&, uint64_t, uint64_t,
                                   GapComments&);

  // Whether the finger alone shows that [`body_start`, `body_end`) holds no
  // comment: the finger is then the first comment at or after the body's
  // start, where a search would leave it. Most bodies end here.
  bool nothing_at_finger(uint64_t body_start, uint64_t body_end) const {
    const size_t k = finger_;
    if (k > count_ || (k > 0 && slots_[k - 1].start >= body_start)) return false;
    return k == count_ || (slots_[k].start >= body_start && slots_[k].start >= body_end);
  }
  // `collect_gap_comments` into `taken` (already cleared) when the finger
  // alone does not settle it.
  void collect(const std::vector<ItemSpan>& items, uint64_t body_start, uint64_t body_end, GapComments& taken);

  // An indexed comment with its span and map row, packed so that searches
  // read no comment.
  struct Slot {
    uint64_t start;
    uint64_t end;
    const template_parser::Comment* comment;
    size_t row;  // its row in the map; `CommentMap::kNoRow` without one
  };

  // What stands in for the merge walk of `collect_gap_comments` from slot
  // `from` on when comments overlap or items are out of order.
  void scan_gap_comments(const std::vector<ItemSpan>& items, size_t from, uint64_t body_end,
                         GapComments& taken) const;

  std::unique_ptr<Slot[]> slots_;  // ordered by span, spans distinct
  size_t count_ = 0;               // the number of slots
  bool overlapping_ = false;
  size_t finger_ = 0;  // the first comment at or after the start of the last body searched
};

/// The template comments of `index` lying within [`body_start`, `body_end`]
/// and inside none of `items` (the body's item spans, whitespace texts
/// included), in source order. Positions are those of the parse. Bodies met
/// in walk order have increasing starts: the index then moves to a body's
/// first comment in amortized constant time (a body before it searches
/// back). When `items` are ordered (`spans_ordered`) this costs one step per
/// item and gap comment plus a search per item that holds comments;
/// otherwise the body's comments are scanned against every item.
std::vector<const template_parser::Comment*> collect_gap_comments(const std::vector<ItemSpan>& items,
                                                                  GapCommentIndex& index, uint64_t body_start,
                                                                  uint64_t body_end);

/// `collect_gap_comments` into `out`, which is cleared first, with the span,
/// map row and place among `items` of each comment (`out` refers to `items`,
/// which must outlive its use by `associate_body_comments`).
inline void collect_gap_comments(const std::vector<ItemSpan>& items, GapCommentIndex& index, uint64_t body_start,
                                 uint64_t body_end, GapComments& out) {
  out.clear();
  if (!index.nothing_at_finger(body_start, body_end)) index.collect(items, body_start, body_end, out);
}

/// `associate_body_comments` of a body that has gap comments.
std::expected<void, TemplateFormatFailure> associate_gap_comments(CommentMap& map, const std::vector<ItemSpan>& spans,
                                                                 const GapComments& gap_comments,
                                                                 std::string_view local_source, uint64_t base,
                                                                 uint64_t body_start, uint64_t body_end);
/// Ties every gap comment of a body to its neighbours: `TrailingItem` of the
/// item it follows on the same line, else `LeadingItem` of the item that
/// follows it after whitespace only, else `DanglingInBody`. Whitespace texts
/// are never neighbours; they are told by their source, which is only
/// whitespace (the planner's span checks prove that the source is the
/// item's text). `spans` are the spans of the body's items (`item_spans`),
/// `gap_comments` its gap comments in source order, as `collect_gap_comments`
/// gave them for `spans`; positions are those of the parse of
/// `local_source`; recorded spans add `base`. A comment with a map row is
/// written there; one without is looked up by its key. Linear in the
/// comments plus the items and bytes next to them.
inline std::expected<void, TemplateFormatFailure> associate_body_comments(CommentMap& map,
                                                                         const std::vector<ItemSpan>& spans,
                                                                         const GapComments& gap_comments,
                                                                         std::string_view local_source, uint64_t base,
                                                                         uint64_t body_start, uint64_t body_end) {
  if (gap_comments.empty()) return {};  // most bodies
  return associate_gap_comments(map, spans, gap_comments, local_source, base, body_start, body_end);
}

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
