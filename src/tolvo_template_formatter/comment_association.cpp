// The comment map, gap comments and the association rules.
#include "tolvo_template_formatter/comment_association.h"

#include <algorithm>
#include <cstring>

#include "tolvo_template_formatter/gallop_search.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "vesk_source_file/byte_search.h"

namespace tolvo::template_formatter {
namespace {

using template_parser::Comment;

constexpr std::string_view kNotInInventory = "formatter comment association did not match the parser inventory";
constexpr std::string_view kAttributeNotInInventory = "formatter attribute comment did not match the parser inventory";

// The source between two positions; empty when they are reversed or lie
// beyond the text (only a hand-built tree gives such positions, and the
// planner's span checks refuse it).
[[gnu::always_inline]] inline std::string_view between(std::string_view source, uint64_t start, uint64_t end) {
  end = std::min<uint64_t>(end, source.size());
  if (start >= end) return {};
  return source.substr(start, end - start);
}

// Whether `c` is one of the five whitespace characters the formatter may
// rewrite (tab, line feed, form feed, carriage return, space).
inline bool is_blank(unsigned char c) {
  constexpr uint64_t kBlanks = (uint64_t{1} << '\t') | (uint64_t{1} << '\n') | (uint64_t{1} << '\f') |
                               (uint64_t{1} << '\r') | (uint64_t{1} << ' ');
  return c <= ' ' && ((kBlanks >> c) & 1) != 0;
}

// The five whitespace characters `is_blank` accepts, for the byte searches.
constexpr vesk::ByteClass kBlankBytes = vesk::ByteClass::of("\t\n\f\r ");

// `is_structural_whitespace`.
inline bool all_blank(std::string_view text) { return vesk::all_in_class<kBlankBytes>(text); }

// `has_line_break`.
inline bool any_line_break(std::string_view text) { return vesk::find_line_break(text, 0, text.size()) != text.size(); }

OffsetPair shifted(const ItemSpan& span, uint64_t base) { return {span.start + base, span.end + base}; }
OffsetPair shifted(const template_parser::Token& token, uint64_t base) {
  return {token.start_index + base, token.end_index + base};
}

// `associate_comment` with its spans by pointer (null: none), which spares
// the walks a temporary per comment.
std::expected<void, TemplateFormatFailure> tie_comment(CommentMap& map, const Comment& comment, uint64_t base,
                                                      CommentAssociation association, const OffsetPair* scope,
                                                      const OffsetPair* target) {
  const size_t row = map.row_of({comment.token.start_index + base, comment.token.end_index + base,
                                 comment_kind(comment.token.content)});
  if (row == CommentMap::kNoRow) return std::unexpected(TemplateFormatFailure::invariant(std::string(kNotInInventory)));
  map.tie(row, association, scope, target);
  return {};
}

// How a comment relates to its neighbours, by the rules shared by bodies and
// start tags: trailing the neighbour it follows on the same line, else leading
// the one it precedes with whitespace only between, else dangling.
enum class Side : uint8_t { Trailing, Leading, Dangling };

// Whether comment spans come in order and disjoint: `span_of(j)` gives the
// span of comment j of `count`.
template <class SpanOf>
bool comments_ordered(size_t count, const SpanOf& span_of) {
  uint64_t prev_end = 0;
  for (size_t j = 0; j < count; ++j) {
    const ItemSpan span = span_of(j);
    if (span.start < prev_end || span.end < span.start) return false;
    prev_end = span.end;
  }
  return true;
}

// Whether the source of `span` holds more than whitespace: a body item
// without is a whitespace text (elements and expressions begin with "<" and
// "{"). The source lies next to the comment being placed, where the items
// themselves may be far apart in memory.
inline bool shows_content(std::string_view source, const ItemSpan& span) {
  const uint64_t end = std::min<uint64_t>(span.end, source.size());
  if (span.start >= end) return false;
  return !is_blank(static_cast<unsigned char>(source[span.start])) ||
         !all_blank(std::string_view(source.data() + span.start, end - span.start));
}

// Ties a comment by its key; false when the map does not hold it.
[[gnu::noinline]] bool tie_by_key(CommentMap& map, const Comment& comment, uint64_t base,
                                  CommentAssociation association, const OffsetPair& scope, const OffsetPair* target) {
  const size_t row = map.row_of({comment.token.start_index + base, comment.token.end_index + base,
                                 comment_kind(comment.token.content)});
  if (row == CommentMap::kNoRow) return false;
  map.tie(row, association, &scope, target);
  return true;
}

// Where a comment lies among ordered spans: `ending`, the number of spans
// ending at or before its start, and `starting`, the first span starting at
// or after its end (the same place for a comment that overlaps no span).
struct Place {
  size_t ending;
  size_t starting;
};

// Relates each of `count` comments (`span_of(j)`: the span of comment j, in
// source order; `place_of(j)`: its place, which never goes back) to the
// visible spans among the `n` ordered spans `spans` (those whose index
// `visible` accepts): `emit(j, side, target)` receives each comment in order
// with its side and, unless dangling, its neighbour's span, and gives false
// to stop (the result is then false). Every span is tested for visibility at
// most twice and every source byte between neighbours read a bounded number
// of times, so that a run of many comments between two items stays linear.
template <class Visible, class SpanOf, class PlaceOf, class Emit>
bool relate_in_order(const ItemSpan* spans, size_t n, const Visible& visible, size_t count, const SpanOf& span_of,
                     const PlaceOf& place_of, std::string_view source, const Emit& emit) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t prev_upto = 0;         // spans [0, prev_upto) have been looked at for `prev_visible`
  size_t prev_visible = kNone;  // the last visible one of them
  // The first visible span at or after the `starting` of the last comment
  // that looked for one (n: none; kNone: not looked for yet).
  size_t next_visible = kNone;
  size_t break_prev = kNone;    // the neighbour whose line-break scan is under way
  uint64_t break_scanned = 0;   // the scan has reached this position
  bool break_found = false;
  for (size_t j = 0; j < count; ++j) {
    const auto [start, end] = span_of(j);
    const Place place = place_of(j);

    // The last visible span ending at or before the comment: trailing it when
    // no line break lies between.
    for (size_t i = place.ending; i > prev_upto; --i) {
      if (visible(i - 1)) {
        prev_visible = i - 1;
        break;
      }
    }
    prev_upto = std::max(prev_upto, place.ending);
    if (prev_visible != kNone) {
      if (break_prev != prev_visible) {
        break_prev = prev_visible;
        break_scanned = spans[prev_visible].end;
        break_found = false;
      }
      if (!break_found && break_scanned < start) {
        break_found = any_line_break(between(source, break_scanned, start));
        break_scanned = start;
      }
      if (!break_found) {
        if (!emit(j, Side::Trailing, &spans[prev_visible])) return false;
        continue;
      }
    }

    // Else the first visible span starting at or after the comment's end:
    // leading it when only whitespace lies between.
    if (next_visible == kNone || place.starting > next_visible) {
      next_visible = place.starting;
      while (next_visible < n && !visible(next_visible)) ++next_visible;
    }
    if (next_visible < n) {
      const uint64_t next_start = spans[next_visible].start;
      // A later comment before the neighbour puts its "{#" between them.
      const uint64_t later = j + 1 < count ? span_of(j + 1).start : next_start;
      const bool only_whitespace =
          later < next_start && later < source.size() && !is_blank(static_cast<unsigned char>(source[later]))
              ? false
              : all_blank(between(source, end, next_start));
      if (only_whitespace) {
        if (!emit(j, Side::Leading, &spans[next_visible])) return false;
        continue;
      }
    }
    if (!emit(j, Side::Dangling, nullptr)) return false;
  }
  return true;
}

// `relate_in_order` for comments whose places are searched: with ordered
// spans and comments each comment costs a search near the one before. Only a
// hand-built tree has spans or comments out of order: every span is then
// scanned for every comment.
template <class Visible, class SpanOf, class Emit>
bool relate_comments(const std::vector<ItemSpan>& spans, const Visible& visible, size_t count, const SpanOf& span_of,
                     std::string_view source, const Emit& emit) {
  const size_t n = spans.size();
  if (!spans_ordered(spans) || !comments_ordered(count, span_of)) {
    for (size_t j = 0; j < count; ++j) {
      const auto [start, end] = span_of(j);
      const ItemSpan* prev = nullptr;
      const ItemSpan* next = nullptr;
      for (size_t i = 0; i < n; ++i) {
        if (!visible(i)) continue;
        if (spans[i].end <= start) prev = &spans[i];
        if (next == nullptr && spans[i].start >= end) next = &spans[i];
      }
      bool emitted = false;
      if (prev != nullptr && !has_line_break(between(source, prev->end, start))) {
        emitted = emit(j, Side::Trailing, prev);
      } else if (next != nullptr && is_structural_whitespace(between(source, end, next->start))) {
        emitted = emit(j, Side::Leading, next);
      } else {
        emitted = emit(j, Side::Dangling, nullptr);
      }
      if (!emitted) return false;
    }
    return true;
  }
  size_t ending = 0;    // the place of the last comment, where the next search starts
  size_t starting = 0;
  auto place_of = [&](size_t j) {
    const auto [start, end] = span_of(j);
    ending = gallop_partition_point(n, ending, [&](size_t i) { return spans[i].end <= start; });
    starting = gallop_partition_point(n, starting, [&](size_t i) { return spans[i].start < end; });
    return Place{ending, starting};
  };
  return relate_in_order(spans.data(), n, visible, count, span_of, place_of, source, emit);
}

}  // namespace

CommentKind comment_kind(std::string_view content) {
  if (content.size() >= 2 && content.starts_with("{#")) return CommentKind::TemplateComment;
  if (content.size() > 3 && content.starts_with("<!--")) return CommentKind::MarkupComment;
  return CommentKind::OtherComment;
}

CommentMap CommentMap::from_comments(const template_parser::SharedList<Comment>& comments,
                                     std::span<const std::pair<CommentKey, std::string_view>> more) {
  // The rows in list order, with their texts; sorted only when the list is
  // out of order (a parse lists its comments in source order).
  std::vector<std::pair<CommentKey, std::string_view>> order;
  order.reserve(comments.size() + more.size());
  for (const Comment& comment : comments) {
    const std::string_view content = comment.token.content;
    order.push_back({{comment.token.start_index, comment.token.end_index, comment_kind(content)}, content});
  }
  order.insert(order.end(), more.begin(), more.end());
  auto key_less = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(order.begin(), order.end(), key_less)) std::stable_sort(order.begin(), order.end(), key_less);
  CommentMap map;
  map.keys_.reserve(order.size());
  map.ties_.reserve(order.size());
  map.texts_.reserve(order.size());
  for (const auto& [key, text] : order) {
    if (!map.keys_.empty() && map.keys_.back() == key) continue;  // the first of a key is kept
    map.keys_.push_back(key);
    Tie tie;
    tie.association = static_cast<CommentAssociation>(key.kind);
    map.ties_.push_back(tie);
    map.texts_.emplace_back(text);
  }
  return map;
}

size_t CommentMap::match_from(size_t from, const CommentKey& key) const {
  // Rows sharing a start are few (an empty span beside a longer one).
  for (size_t at = from; at < keys_.size() && keys_[at].start == key.start; ++at) {
    if (keys_[at] == key) return at;
    if (key < keys_[at]) break;
  }
  return kNoRow;
}

size_t CommentMap::row_of(const CommentKey& key) {
  const size_t at = gallop_partition_point(keys_.size(), finger_, [&](size_t i) { return keys_[i].start < key.start; });
  finger_ = at;
  return match_from(at, key);
}

size_t CommentMap::row_of(const CommentKey& key) const {
  const auto at = std::partition_point(keys_.begin(), keys_.end(),
                                       [&](const CommentKey& row) { return row.start < key.start; });
  return match_from(static_cast<size_t>(at - keys_.begin()), key);
}

size_t CommentMap::first_row_from(uint64_t start) const {
  return static_cast<size_t>(
      std::partition_point(keys_.begin(), keys_.end(), [&](const CommentKey& row) { return row.start < start; }) -
      keys_.begin());
}

CommentEntry CommentMap::entry(size_t row) const {
  const Tie& tie = ties_[row];
  CommentEntry entry;
  if (tie.has_scope) entry.scope = tie.scope;
  if (tie.has_target) entry.target = tie.target;
  entry.text = texts_[row];
  entry.kind = keys_[row].kind;
  entry.association = tie.association;
  return entry;
}

std::optional<CommentEntry> CommentMap::find(const CommentKey& key) const {
  const size_t row = row_of(key);
  if (row == kNoRow) return std::nullopt;
  return entry(row);
}

std::vector<CommentMap::Row> CommentMap::rows() const {
  std::vector<Row> out;
  out.reserve(keys_.size());
  for (size_t row = 0; row < keys_.size(); ++row) out.emplace_back(keys_[row], entry(row));
  return out;
}

size_t CommentMap::unassociated_count() const {
  return static_cast<size_t>(std::count_if(
      ties_.begin(), ties_.end(), [](const Tie& tie) { return tie.association == CommentAssociation::Unassociated; }));
}

std::expected<void, TemplateFormatFailure> associate_comment(CommentMap& map, const Comment& comment, uint64_t base,
                                                            CommentAssociation association,
                                                            std::optional<OffsetPair> scope,
                                                            std::optional<OffsetPair> target) {
  return tie_comment(map, comment, base, association, scope ? &*scope : nullptr, target ? &*target : nullptr);
}

namespace {

// The row of the template comment at [`start`, `end`) in `keys` (the
// `count` keys of a comment map), searching forward from `cursor`, which is
// left at the first key not below it: a search from `CommentMap::kNoRow`
// starts with a binary search, and comments met in key order are found by
// merging.
[[gnu::always_inline]] inline size_t merged_row(const CommentKey* keys, size_t count, uint64_t start, uint64_t end,
                                                size_t& cursor) {
  // Mostly the row after the last comment's (the first row when there was
  // none: `kNoRow` + 1 is 0). The keys are distinct and a template comment's
  // kind is the least, so the key before it is below it.
  if (cursor + 1 < count && keys[cursor + 1].start == start && keys[cursor + 1].end == end &&
      keys[cursor + 1].kind == CommentKind::TemplateComment) {
    return ++cursor;
  }
  // A template comment's kind is the least, so only the span decides.
  auto below = [&](const CommentKey& key) { return key.start != start ? key.start < start : key.end < end; };
  if (cursor == CommentMap::kNoRow) cursor = static_cast<size_t>(std::partition_point(keys, keys + count, below) - keys);
  while (cursor < count && below(keys[cursor])) ++cursor;
  const bool found = cursor < count && keys[cursor].start == start && keys[cursor].end == end &&
                     keys[cursor].kind == CommentKind::TemplateComment;
  return found ? cursor : CommentMap::kNoRow;
}

}  // namespace

GapCommentIndex::GapCommentIndex(const template_parser::SharedList<Comment>& comments, CommentMap* map,
                                 uint64_t base) {
  // The rows of `map` come in key order, as the comments of a parse do: one
  // search finds the first comment's row, and the others follow by merging.
  // The rows passed over are the map's other comments (markup comments,
  // those of Python code).
  const CommentKey* const keys = map != nullptr ? map->keys_.data() : nullptr;
  const size_t key_count = map != nullptr ? map->keys_.size() : 0;
  size_t cursor = CommentMap::kNoRow;

  // One pass builds the index of a parse's list, which is in source order;
  // any other list is sorted afterwards. Of comments with the same span the
  // first is kept.
  slots_.reset(new Slot[comments.size()]);  // written below before any is read
  Slot* const slots = slots_.get();
  size_t count = 0;
  bool ordered = true;
  bool overlapping = false;
  for (const Comment& comment : comments) {
    if (!std::string_view(comment.token.content).starts_with("{#")) continue;  // not a template comment
    const uint64_t start = comment.token.start_index;
    const uint64_t end = comment.token.end_index;
    if (count > 0 && ordered) {
      const Slot& last = slots[count - 1];
      if (start == last.start && end == last.end) continue;
      if (start < last.start || (start == last.start && end < last.end)) ordered = false;
      if (start < last.end) overlapping = true;
    }
    size_t row = CommentMap::kNoRow;
    if (keys != nullptr && ordered) row = merged_row(keys, key_count, start + base, end + base, cursor);
    slots[count++] = {start, end, &comment, row};
  }
  count_ = count;
  overlapping_ = overlapping;
  if (ordered) return;
  auto span_less = [](const Slot& a, const Slot& b) { return std::pair(a.start, a.end) < std::pair(b.start, b.end); };
  std::stable_sort(slots, slots + count, span_less);
  count_ = static_cast<size_t>(
      std::unique(slots, slots + count, [](const Slot& a, const Slot& b) { return a.start == b.start && a.end == b.end; }) -
      slots);
  overlapping_ = false;
  for (size_t i = 1; i < count_; ++i) {
    if (slots[i].start < slots[i - 1].end) overlapping_ = true;
  }
  cursor = CommentMap::kNoRow;
  for (size_t i = 0; i < count_; ++i) {
    slots[i].row = keys != nullptr ? merged_row(keys, key_count, slots[i].start + base, slots[i].end + base, cursor)
                                   : CommentMap::kNoRow;
  }
}

std::vector<const Comment*> collect_gap_comments(const std::vector<ItemSpan>& items, GapCommentIndex& index,
                                                 uint64_t body_start, uint64_t body_end) {
  GapComments taken;
  collect_gap_comments(items, index, body_start, body_end, taken);
  return std::move(taken.comments);
}

namespace {

// Adds an indexed comment to a body's gap comments.
template <class IndexSlot>
[[gnu::always_inline]] inline void take_gap_comment(const IndexSlot& slot, size_t before, GapComments& taken) {
  taken.comments.push_back(slot.comment);
  taken.slots.push_back({slot.start, slot.end, slot.row, before});
}

}  // namespace

// Comments inside any item are left out; only a hand-built list or tree gets
// here, with overlapping comments or unordered items.
[[gnu::noinline]] void GapCommentIndex::scan_gap_comments(const std::vector<ItemSpan>& items, size_t from,
                                                          uint64_t body_end, GapComments& taken) const {
  taken.clear();
  for (size_t k = from; k < count_ && slots_[k].start < body_end; ++k) {
    const Slot& slot = slots_[k];
    const bool inside = std::any_of(items.begin(), items.end(), [&](const ItemSpan& item) {
      return item.start <= slot.start && slot.end <= item.end;
    });
    if (!inside && slot.end <= body_end) take_gap_comment(slot, 0, taken);
  }
}

void GapCommentIndex::collect(const std::vector<ItemSpan>& items, uint64_t body_start, uint64_t body_end,
                              GapComments& taken) {
  GapCommentIndex& index = *this;
  const GapCommentIndex::Slot* const slots = index.slots_.get();
  const size_t count = index.count_;
  // The first comment starting at or after `position`, searching from `from`.
  auto first_from = [&](size_t from, uint64_t position) {
    return gallop_partition_point(count, from, [&](size_t k) { return slots[k].start < position; });
  };

  // The finger stays at the body's first comment: in walk order the next
  // body searched is one of this body's items or lies after them, so it
  // starts at or after this one and the finger steps forward over the few
  // comments between (each comment is stepped over once in the whole walk).
  // A long way forward, or a body before the last one, is searched.
  size_t k = std::min(index.finger_, count);
  if (k > 0 && slots[k - 1].start >= body_start) {
    k = first_from(k, body_start);
  } else {
    constexpr size_t kSteps = 8;
    const size_t stop = std::min(count, k + kSteps);
    while (k < stop && slots[k].start < body_start) ++k;
    if (k == stop && k < count && slots[k].start < body_start) k = first_from(k, body_start);
  }
  index.finger_ = k;
  // Most bodies have no comment at all.
  if (k == count || slots[k].start >= body_end) return;
  if (index.overlapping()) return index.scan_gap_comments(items, k, body_end, taken);

  // Comments are disjoint: walk the gaps, jumping over the comments inside
  // each item, while checking that the items are ordered. A comment taken
  // before item j lies after item j - 1 (the walk is past that item's
  // comments); it is placed when it also ends before item j starts.
  const size_t first = k;
  const size_t n = items.size();
  const ItemSpan* const spans = items.data();
  bool placed = true;
  uint64_t next = slots[k].start;  // the start of comment k; `body_end` once past the body
  uint64_t prev_end = 0;
  for (size_t j = 0; j < n; ++j) {
    const uint64_t item_start = spans[j].start;
    const uint64_t item_end = spans[j].end;
    if (item_start < prev_end || item_end < item_start) return index.scan_gap_comments(items, first, body_end, taken);
    prev_end = item_end;
    while (next < item_start) {
      const GapCommentIndex::Slot& slot = slots[k++];
      if (slot.end <= body_end) {
        placed = placed && slot.end <= item_start;
        take_gap_comment(slot, j, taken);
      }
      next = k < count && slots[k].start < body_end ? slots[k].start : body_end;
    }
    if (next >= item_end) continue;  // nothing inside this item (or past the body)
    // Most items hold few comments: step over them, and search past many.
    size_t after = k + 1;
    for (const size_t stop = std::min(count, k + 4); after < stop && slots[after].start < item_end;) ++after;
    if (after < count && slots[after].start < item_end) after = first_from(after, item_end);
    // Of the comments starting inside the item, only the last can reach past
    // its end (they are disjoint); such a comment lies inside no item and
    // beside none.
    if (slots[after - 1].end > item_end && slots[after - 1].end <= body_end) {
      take_gap_comment(slots[after - 1], j, taken);
      placed = false;
    }
    k = after;
    next = k < count && slots[k].start < body_end ? slots[k].start : body_end;
  }
  for (; k < count && slots[k].start < body_end; ++k) {
    if (slots[k].end <= body_end) take_gap_comment(slots[k], n, taken);
  }
  taken.placed = placed;
  taken.placed_items = spans;
  taken.placed_count = n;
}

std::expected<void, TemplateFormatFailure> associate_gap_comments(CommentMap& map, const std::vector<ItemSpan>& spans,
                                                                 const GapComments& gap_comments,
                                                                 std::string_view local_source, uint64_t base,
                                                                 uint64_t body_start, uint64_t body_end) {
  const OffsetPair scope{body_start + base, body_end + base};
  const GapComments::Slot* const slots = gap_comments.slots.data();
  const size_t count = gap_comments.slots.size();
  auto visible = [&](size_t i) { return shows_content(local_source, spans[i]); };
  auto span_of = [&](size_t j) { return ItemSpan{slots[j].start, slots[j].end}; };
  auto emit = [&](size_t j, Side side, const ItemSpan* target) {
    CommentAssociation association = CommentAssociation::DanglingInBody;
    if (side == Side::Trailing) association = CommentAssociation::TrailingItem;
    if (side == Side::Leading) association = CommentAssociation::LeadingItem;
    OffsetPair target_span;
    if (target != nullptr) target_span = shifted(*target, base);
    const OffsetPair* const target_ptr = target != nullptr ? &target_span : nullptr;
    if (slots[j].row != CommentMap::kNoRow) {
      map.tie(slots[j].row, association, &scope, target_ptr);
      return true;
    }
    return tie_by_key(map, *gap_comments.comments[j], base, association, scope, target_ptr);
  };
  // Comments placed among these items by the collection need no search.
  const bool related =
      gap_comments.placed && gap_comments.placed_items == spans.data() && gap_comments.placed_count == spans.size()
          ? relate_in_order(
                spans.data(), spans.size(), visible, count, span_of,
                [&](size_t j) { return Place{slots[j].before, slots[j].before}; }, local_source, emit)
          : relate_comments(spans, visible, count, span_of, local_source, emit);
  if (related) return {};
  return std::unexpected(TemplateFormatFailure::invariant(std::string(kNotInInventory)));
}

std::expected<void, TemplateFormatFailure> associate_start_tag_comments(CommentMap& map,
                                                                       const template_parser::HtmlStartTag& tag,
                                                                       std::string_view local_source, uint64_t base) {
  if (!tag.comments.empty()) {
    std::vector<ItemSpan> attributes;
    for (const auto& attr : tag.attrs) attributes.push_back({attr.token.start_index, attr.token.end_index});
    std::vector<const Comment*> comments;
    for (const Comment& comment : tag.comments) comments.push_back(&comment);
    const OffsetPair scope = shifted(tag.token, base);
    auto span_of = [&](size_t j) { return ItemSpan{comments[j]->token.start_index, comments[j]->token.end_index}; };
    auto emit = [&](size_t j, Side side, const ItemSpan* target) {
      CommentAssociation association = CommentAssociation::DanglingInStartTag;
      if (side == Side::Trailing) association = CommentAssociation::TrailingAttribute;
      if (side == Side::Leading) association = CommentAssociation::LeadingAttribute;
      if (target == nullptr) return tie_by_key(map, *comments[j], base, association, scope, nullptr);
      const OffsetPair target_span = shifted(*target, base);
      return tie_by_key(map, *comments[j], base, association, scope, &target_span);
    };
    if (!relate_comments(attributes, [](size_t) { return true; }, comments.size(), span_of, local_source, emit)) {
      return std::unexpected(TemplateFormatFailure::invariant(std::string(kNotInInventory)));
    }
  }
  for (const auto& attr : tag.attrs) {
    for (const Comment& comment : attr.comments) {
      if (!comment.token.content.starts_with("{#")) continue;
      const size_t row = map.row_of({comment.token.start_index + base, comment.token.end_index + base,
                                     CommentKind::TemplateComment});
      if (row == CommentMap::kNoRow) {
        return std::unexpected(TemplateFormatFailure::invariant(std::string(kAttributeNotInInventory)));
      }
      if (map.association(row) == CommentAssociation::Unassociated) {
        const OffsetPair span = shifted(attr.token, base);
        map.tie(row, CommentAssociation::InAttributeValue, &span, &span);
      }
    }
  }
  return {};
}

std::expected<void, TemplateFormatFailure> associate_end_tag_comments(CommentMap& map,
                                                                     const template_parser::HtmlEndTag& tag,
                                                                     uint64_t base) {
  for (const Comment& comment : tag.comments) {
    const OffsetPair scope = shifted(tag.token, base);
    const OffsetPair target = shifted(tag.name, base);
    if (auto done = tie_comment(map, comment, base, CommentAssociation::InEndTag, &scope, &target); !done) {
      return done;
    }
  }
  return {};
}

}  // namespace tolvo::template_formatter
