// The comment map, gap comments and the association rules.
#include "tolvo_template_formatter/comment_association.h"

#include <algorithm>

#include "tolvo_template_formatter/gallop_search.h"
#include "tolvo_template_formatter/line_breaks.h"

namespace tolvo::template_formatter {
namespace {

using template_parser::Comment;

constexpr std::string_view kNotInInventory = "formatter comment association did not match the parser inventory";
constexpr std::string_view kAttributeNotInInventory = "formatter attribute comment did not match the parser inventory";

// The source between two positions; empty when they are reversed or lie
// beyond the text (only a hand-built tree gives such positions, and the
// planner's span checks refuse it).
std::string_view between(std::string_view source, uint64_t start, uint64_t end) {
  end = std::min<uint64_t>(end, source.size());
  if (start >= end) return {};
  return source.substr(start, end - start);
}

OffsetPair shifted(const ItemSpan& span, uint64_t base) { return {span.start + base, span.end + base}; }
OffsetPair shifted(const template_parser::Token& token, uint64_t base) {
  return {token.start_index + base, token.end_index + base};
}

// `associate_comment` with its spans by pointer (null: none), which spares
// the walks a temporary per comment.
std::expected<void, TemplateFormatFailure> tie_comment(CommentMap& map, const Comment& comment, uint64_t base,
                                                      CommentAssociation association, const OffsetPair* scope,
                                                      const OffsetPair* target) {
  const CommentKey key{comment.token.start_index + base, comment.token.end_index + base,
                       comment_kind(comment.token.content)};
  CommentEntry* entry = map.find(key);
  if (entry == nullptr) return std::unexpected(TemplateFormatFailure::invariant(std::string(kNotInInventory)));
  entry->association = association;
  if (scope != nullptr) {
    entry->scope = *scope;
  } else {
    entry->scope.reset();
  }
  if (target != nullptr) {
    entry->target = *target;
  } else {
    entry->target.reset();
  }
  return {};
}

// How a comment relates to its neighbours, by the rules shared by bodies and
// start tags: trailing the neighbour it follows on the same line, else leading
// the one it precedes with whitespace only between, else dangling.
enum class Side : uint8_t { Trailing, Leading, Dangling };

bool comments_ordered(const std::vector<const Comment*>& comments) {
  uint64_t prev_end = 0;
  for (const Comment* comment : comments) {
    if (comment->token.start_index < prev_end || comment->token.end_index < comment->token.start_index) return false;
    prev_end = comment->token.end_index;
  }
  return true;
}

// Relates every comment of `comments` to the visible spans of `spans` (those
// whose index `visible` accepts): `emit(comment, side, target)` receives each
// comment in order with its side and, unless dangling, its neighbour's span.
// With ordered spans and comments, each comment costs a search near the one
// before and every span and source byte is looked at a bounded number of
// times, so a run of many comments between two items stays linear.
template <class Visible, class Emit>
std::expected<void, TemplateFormatFailure> relate_comments(const std::vector<ItemSpan>& spans, const Visible& visible,
                                                           const std::vector<const Comment*>& comments,
                                                           std::string_view source, const Emit& emit) {
  const size_t n = spans.size();
  if (!spans_ordered(spans) || !comments_ordered(comments)) {
    // Only a hand-built tree gets here: scan every span for every comment.
    for (const Comment* comment : comments) {
      const uint64_t start = comment->token.start_index;
      const uint64_t end = comment->token.end_index;
      const ItemSpan* prev = nullptr;
      const ItemSpan* next = nullptr;
      for (size_t i = 0; i < n; ++i) {
        if (!visible(i)) continue;
        if (spans[i].end <= start) prev = &spans[i];
        if (next == nullptr && spans[i].start >= end) next = &spans[i];
      }
      if (prev != nullptr && !has_line_break(between(source, prev->end, start))) {
        if (auto done = emit(*comment, Side::Trailing, prev); !done) return done;
      } else if (next != nullptr && is_structural_whitespace(between(source, end, next->start))) {
        if (auto done = emit(*comment, Side::Leading, next); !done) return done;
      } else if (auto done = emit(*comment, Side::Dangling, nullptr); !done) {
        return done;
      }
    }
    return {};
  }

  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t prev_scanned = 0;  // spans [0, prev_scanned) end at or before the last comment
  size_t prev_visible = kNone;  // the last visible one of them
  size_t next_from = 0;      // the first visible span at or after `next_from` ...
  size_t next_visible = kNone;  // ... is `next_visible` (n: none); kNone: not known
  size_t break_prev = kNone;  // the neighbour whose line-break scan is under way
  uint64_t break_scanned = 0;  // the scan has reached this position
  bool break_found = false;
  for (size_t j = 0; j < comments.size(); ++j) {
    const Comment& comment = *comments[j];
    const uint64_t start = comment.token.start_index;
    const uint64_t end = comment.token.end_index;

    // The last visible span ending at or before the comment.
    const size_t ending = gallop_partition_point(n, prev_scanned, [&](size_t i) { return spans[i].end <= start; });
    for (size_t i = ending; i > prev_scanned; --i) {
      if (visible(i - 1)) {
        prev_visible = i - 1;
        break;
      }
    }
    prev_scanned = std::max(prev_scanned, ending);
    if (prev_visible != kNone) {
      if (break_prev != prev_visible) {
        break_prev = prev_visible;
        break_scanned = spans[prev_visible].end;
        break_found = false;
      }
      if (!break_found && break_scanned < start) {
        break_found = has_line_break(between(source, break_scanned, start));
        break_scanned = start;
      }
      if (!break_found) {
        if (auto done = emit(comment, Side::Trailing, &spans[prev_visible]); !done) return done;
        continue;
      }
    }

    // The first visible span starting at or after the comment's end.
    const size_t starting = gallop_partition_point(n, next_from, [&](size_t i) { return spans[i].start < end; });
    if (next_visible == kNone || starting > next_visible) {
      next_visible = starting;
      while (next_visible < n && !visible(next_visible)) ++next_visible;
    }
    next_from = starting;
    if (next_visible < n) {
      const uint64_t next_start = spans[next_visible].start;
      // A later comment before the neighbour puts its "{#" between them.
      bool only_whitespace = false;
      if (j + 1 < comments.size() && comments[j + 1]->token.start_index < next_start &&
          comments[j + 1]->token.start_index < source.size() &&
          !is_structural_whitespace(source.substr(comments[j + 1]->token.start_index, 1))) {
        only_whitespace = false;
      } else {
        only_whitespace = is_structural_whitespace(between(source, end, next_start));
      }
      if (only_whitespace) {
        if (auto done = emit(comment, Side::Leading, &spans[next_visible]); !done) return done;
        continue;
      }
    }
    if (auto done = emit(comment, Side::Dangling, nullptr); !done) return done;
  }
  return {};
}

}  // namespace

CommentKind comment_kind(std::string_view content) {
  if (content.size() >= 2 && content.starts_with("{#")) return CommentKind::TemplateComment;
  if (content.size() > 3 && content.starts_with("<!--")) return CommentKind::MarkupComment;
  return CommentKind::OtherComment;
}

CommentMap CommentMap::from_comments(const template_parser::SharedList<Comment>& comments) {
  CommentMap map;
  for (const Comment& comment : comments) {
    const CommentKind kind = comment_kind(comment.token.content);
    CommentEntry entry;
    entry.text = comment.token.content;
    entry.kind = kind;
    entry.association = static_cast<CommentAssociation>(kind);
    map.rows_.emplace_back(CommentKey{comment.token.start_index, comment.token.end_index, kind}, std::move(entry));
  }
  auto key_less = [](const Row& a, const Row& b) { return a.first < b.first; };
  if (!std::is_sorted(map.rows_.begin(), map.rows_.end(), key_less)) {
    std::stable_sort(map.rows_.begin(), map.rows_.end(), key_less);
  }
  auto last = std::unique(map.rows_.begin(), map.rows_.end(),
                          [](const Row& a, const Row& b) { return a.first == b.first; });
  map.rows_.erase(last, map.rows_.end());
  map.starts_.reserve(map.rows_.size());
  for (const Row& row : map.rows_) map.starts_.push_back(row.first.start);
  return map;
}

const CommentEntry* CommentMap::match_from(size_t from, const CommentKey& key) const {
  // Rows sharing a start are few (an empty span beside a longer one).
  for (size_t at = from; at < rows_.size() && rows_[at].first.start == key.start; ++at) {
    if (rows_[at].first == key) return &rows_[at].second;
    if (key < rows_[at].first) break;
  }
  return nullptr;
}

CommentEntry* CommentMap::find(const CommentKey& key) {
  const size_t at = gallop_partition_point(starts_.size(), finger_, [&](size_t i) { return starts_[i] < key.start; });
  finger_ = at;
  return const_cast<CommentEntry*>(match_from(at, key));
}

const CommentEntry* CommentMap::find(const CommentKey& key) const {
  return match_from(static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), key.start) - starts_.begin()),
                    key);
}

size_t CommentMap::unassociated_count() const {
  return static_cast<size_t>(std::count_if(rows_.begin(), rows_.end(), [](const Row& row) {
    return row.second.association == CommentAssociation::Unassociated;
  }));
}

std::expected<void, TemplateFormatFailure> associate_comment(CommentMap& map, const Comment& comment, uint64_t base,
                                                            CommentAssociation association,
                                                            std::optional<OffsetPair> scope,
                                                            std::optional<OffsetPair> target) {
  return tie_comment(map, comment, base, association, scope ? &*scope : nullptr, target ? &*target : nullptr);
}

GapCommentIndex::GapCommentIndex(const template_parser::SharedList<Comment>& comments) {
  // One pass builds the index of a parse's list, which is in source order;
  // any other list is sorted afterwards. Of comments with the same span the
  // first is kept.
  slots_.reserve(comments.size());
  bool ordered = true;
  for (const Comment& comment : comments) {
    if (comment_kind(comment.token.content) != CommentKind::TemplateComment) continue;
    const Slot slot{comment.token.start_index, comment.token.end_index, &comment};
    if (!slots_.empty() && ordered) {
      const Slot& last = slots_.back();
      if (slot.start == last.start && slot.end == last.end) continue;
      if (std::pair(slot.start, slot.end) < std::pair(last.start, last.end)) ordered = false;
      if (slot.start < last.end) overlapping_ = true;
    }
    slots_.push_back(slot);
  }
  if (ordered) return;
  auto span_less = [](const Slot& a, const Slot& b) { return std::pair(a.start, a.end) < std::pair(b.start, b.end); };
  std::stable_sort(slots_.begin(), slots_.end(), span_less);
  auto last = std::unique(slots_.begin(), slots_.end(),
                          [](const Slot& a, const Slot& b) { return a.start == b.start && a.end == b.end; });
  slots_.erase(last, slots_.end());
  overlapping_ = false;
  for (size_t i = 1; i < slots_.size(); ++i) {
    if (slots_[i].start < slots_[i - 1].end) overlapping_ = true;
  }
}

std::vector<const Comment*> collect_gap_comments(const std::vector<ItemSpan>& items, GapCommentIndex& index,
                                                 uint64_t body_start, uint64_t body_end) {
  std::vector<const Comment*> taken;
  collect_gap_comments(items, index, body_start, body_end, taken);
  return taken;
}

void collect_gap_comments(const std::vector<ItemSpan>& items, GapCommentIndex& index, uint64_t body_start,
                          uint64_t body_end, std::vector<const Comment*>& taken) {
  taken.clear();
  const std::vector<GapCommentIndex::Slot>& slots = index.slots_;
  const size_t count = slots.size();
  // The first comment starting at or after `position`, searching from `from`.
  auto first_from = [&](size_t from, uint64_t position) {
    return gallop_partition_point(count, from, [&](size_t i) { return slots[i].start < position; });
  };

  size_t i = first_from(index.finger_, body_start);
  if (i == count || slots[i].start >= body_end) {
    // Most bodies have no comment at all.
    index.finger_ = i;
    return;
  }
  if (index.overlapping() || !spans_ordered(items)) {
    for (; i < count && slots[i].start < body_end; ++i) {
      if (slots[i].end > body_end) continue;
      const bool inside = std::any_of(items.begin(), items.end(), [&](const ItemSpan& item) {
        return item.start <= slots[i].start && slots[i].end <= item.end;
      });
      if (!inside) taken.push_back(slots[i].comment);
    }
    index.finger_ = i;
    return;
  }

  // Comments are disjoint and items ordered: walk the gaps, jumping over the
  // comments inside each item.
  auto take = [&](size_t k) {
    if (slots[k].end <= body_end) taken.push_back(slots[k].comment);
  };
  for (const ItemSpan& item : items) {
    while (i < count && slots[i].start < item.start && slots[i].start < body_end) take(i++);
    if (i == count || slots[i].start >= body_end) break;
    if (slots[i].start >= item.end) continue;  // nothing inside this item
    const size_t after = first_from(i, item.end);
    // Of the comments starting inside the item, only the last can reach past
    // its end (they are disjoint); such a comment lies inside no item.
    if (slots[after - 1].end > item.end) take(after - 1);
    i = after;
  }
  for (; i < count && slots[i].start < body_end; ++i) take(i);
  index.finger_ = i;
}

std::expected<void, TemplateFormatFailure> associate_body_comments(CommentMap& map,
                                                                  const std::vector<ItemSpan>& spans,
                                                                  const std::vector<const Comment*>& gap_comments,
                                                                  std::string_view local_source, uint64_t base,
                                                                  uint64_t body_start, uint64_t body_end) {
  if (gap_comments.empty()) return {};
  const OffsetPair scope{body_start + base, body_end + base};
  // An item is left out when its source is only whitespace: that is a
  // whitespace text (elements and expressions begin with "<" and "{"). The
  // source lies next to the comment being placed, where the items
  // themselves may be far apart in memory.
  auto visible = [&](size_t i) {
    return !is_structural_whitespace(between(local_source, spans[i].start, spans[i].end));
  };
  auto emit = [&](const Comment& comment, Side side, const ItemSpan* target) {
    CommentAssociation association = CommentAssociation::DanglingInBody;
    if (side == Side::Trailing) association = CommentAssociation::TrailingItem;
    if (side == Side::Leading) association = CommentAssociation::LeadingItem;
    if (target == nullptr) return tie_comment(map, comment, base, association, &scope, nullptr);
    const OffsetPair target_span = shifted(*target, base);
    return tie_comment(map, comment, base, association, &scope, &target_span);
  };
  return relate_comments(spans, visible, gap_comments, local_source, emit);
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
    auto emit = [&](const Comment& comment, Side side, const ItemSpan* target) {
      CommentAssociation association = CommentAssociation::DanglingInStartTag;
      if (side == Side::Trailing) association = CommentAssociation::TrailingAttribute;
      if (side == Side::Leading) association = CommentAssociation::LeadingAttribute;
      if (target == nullptr) return tie_comment(map, comment, base, association, &scope, nullptr);
      const OffsetPair target_span = shifted(*target, base);
      return tie_comment(map, comment, base, association, &scope, &target_span);
    };
    if (auto done = relate_comments(attributes, [](size_t) { return true; }, comments, local_source, emit); !done) {
      return done;
    }
  }
  for (const auto& attr : tag.attrs) {
    for (const Comment& comment : attr.comments) {
      if (!comment.token.content.starts_with("{#")) continue;
      CommentEntry* entry = map.find({comment.token.start_index + base, comment.token.end_index + base,
                                      CommentKind::TemplateComment});
      if (entry == nullptr) {
        return std::unexpected(TemplateFormatFailure::invariant(std::string(kAttributeNotInInventory)));
      }
      if (entry->association == CommentAssociation::Unassociated) {
        entry->association = CommentAssociation::InAttributeValue;
        entry->scope = entry->target = shifted(attr.token, base);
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
