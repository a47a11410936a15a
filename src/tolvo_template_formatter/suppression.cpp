// Suppression directives and the body, start-tag and end-tag walks.
#include "tolvo_template_formatter/suppression.h"

#include <algorithm>
#include <string_view>

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/body_items.h"
#include "vesk_support/try.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_formatter {
namespace {

using template_parser::Comment;
using template_parser::TemplateElement;

constexpr size_t kNoEntry = static_cast<size_t>(-1);

TemplateFormatFailure suppression_failure(const Comment& comment, uint64_t base, std::string_view message) {
  return {std::pair(comment.token.start_index + base, comment.token.end_index + base), std::string(message),
          std::nullopt, TemplateFormatErrorKind::Suppression};
}

// Appends protected ranges shifted by one base.
class Protector {
 public:
  Protector(std::vector<ProtectedRange>& out, uint64_t base) : out_(out), base_(base) {}
  void disabled(uint64_t start, uint64_t end) { out_.push_back({start + base_, end + base_, 0}); }
  void skipped(uint64_t start, uint64_t end) { out_.push_back({start + base_, end + base_, 1}); }

 private:
  std::vector<ProtectedRange>& out_;
  uint64_t base_;
};

// One attribute, item or comment of a walk, in source order.
struct WalkEntry {
  uint64_t start = 0;
  uint64_t end = 0;
  size_t index = 0;       // into the walk's items (or attributes) or comments
  bool is_item = false;   // an item (or attribute), else a comment
  bool is_target = false; // an item a "fmt: skip" can protect
};

void sort_entries(std::vector<WalkEntry>& entries) {
  auto less = [](const WalkEntry& a, const WalkEntry& b) {
    return std::pair(a.start, a.end) < std::pair(b.start, b.end);
  };
  if (!std::is_sorted(entries.begin(), entries.end(), less)) std::stable_sort(entries.begin(), entries.end(), less);
}

// For every position, the first entry at or after it that a "fmt: skip" can
// protect (`kNoEntry` when none), so that runs of comments cost one lookup
// each.
std::vector<size_t> next_targets(const std::vector<WalkEntry>& entries) {
  std::vector<size_t> next(entries.size() + 1, kNoEntry);
  for (size_t k = entries.size(); k-- > 0;) next[k] = entries[k].is_target ? k : next[k + 1];
  return next;
}

// Where a walk ended: the state in force and the end of the last entry.
struct WalkEnd {
  bool enabled;
  uint64_t prev;
};

// The walk of a body or a start tag over its `entries` (sorted), from
// `start` in the state `enabled`: sets `item_enabled` of every item, protects
// gaps and plain comments met while disabled and the targets of "fmt: skip",
// and applies "fmt: off" and "fmt: on". The item policy says what differs:
// `disabled_item(entry, protect)` protects an item met while disabled, and
// `skip_without_target()` is the message of a "fmt: skip" that no item follows.
template <class ItemPolicy>
std::expected<WalkEnd, TemplateFormatFailure> walk_entries(const std::vector<WalkEntry>& entries,
                                                          const std::vector<const Comment*>& comments,
                                                          uint64_t start, uint64_t base, bool enabled,
                                                          Protector& protect, std::vector<uint8_t>& item_enabled,
                                                          const ItemPolicy& items) {
  std::vector<size_t> next_target;
  if (!comments.empty()) next_target = next_targets(entries);
  bool state = enabled;
  uint64_t prev = start;
  for (size_t k = 0; k < entries.size(); ++k) {
    const WalkEntry& entry = entries[k];
    if (!state) protect.disabled(prev, entry.start);
    prev = entry.end;
    if (entry.is_item) {
      item_enabled[entry.index] = state ? 1 : 0;
      if (!state) items.disabled_item(entry, protect);
      continue;
    }
    const Comment& comment = *comments[entry.index];
    const std::optional<SuppressionDirective> directive = suppression_directive(comment);
    if (directive == SuppressionDirective::Skip) {
      // The first item starting after the comment, past comments and
      // whitespace texts.
      auto after = std::partition_point(entries.begin() + static_cast<std::ptrdiff_t>(k) + 1, entries.end(),
                                        [&](const WalkEntry& e) { return e.start <= entry.start; });
      const size_t target = next_target[static_cast<size_t>(after - entries.begin())];
      if (target == kNoEntry) return std::unexpected(suppression_failure(comment, base, items.skip_without_target()));
      protect.skipped(entries[target].start, entries[target].end);
    } else if (directive) {
      auto next = apply_suppression_directive(comment, base, state);
      if (!next) return std::unexpected(std::move(next.error()));
      state = *next;
    } else if (!state) {
      protect.disabled(entry.start, entry.end);
    }
  }
  return WalkEnd{state, prev};
}

}  // namespace

std::optional<SuppressionDirective> suppression_directive(const Comment& comment) {
  const std::string_view text = vesk::trim_white_space(comment.value.content);
  if (text == "fmt: on") return SuppressionDirective::On;
  if (text == "fmt: off") return SuppressionDirective::Off;
  if (text == "fmt: skip") return SuppressionDirective::Skip;
  return std::nullopt;
}

std::expected<bool, TemplateFormatFailure> apply_suppression_directive(const Comment& comment, uint64_t base,
                                                                       bool enabled) {
  const std::optional<SuppressionDirective> directive = suppression_directive(comment);
  if (directive == SuppressionDirective::On) {
    if (enabled) {
      return std::unexpected(suppression_failure(
          comment, base, "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope"));
    }
    return true;
  }
  if (directive == SuppressionDirective::Off) {
    if (!enabled) {
      return std::unexpected(suppression_failure(
          comment, base, "nested 'fmt: off' directives are not allowed in an inherited disabled scope"));
    }
    return false;
  }
  return enabled;
}

std::expected<BodySuppression, TemplateFormatFailure> suppression_walk(
    const std::vector<const TemplateElement*>& items, const std::vector<const Comment*>& gap_comments,
    uint64_t body_start, uint64_t body_end, uint64_t base, bool enabled,
    std::vector<ProtectedRange>& protected_ranges) {
  BodySuppression result;
  if (auto walked =
          suppression_walk(items, gap_comments, body_start, body_end, base, enabled, protected_ranges, result);
      !walked)
    return std::unexpected(std::move(walked.error()));
  return result;
}

std::expected<void, TemplateFormatFailure> suppression_walk(
    const std::vector<const TemplateElement*>& items, const std::vector<const Comment*>& gap_comments,
    uint64_t body_start, uint64_t body_end, uint64_t base, bool enabled,
    std::vector<ProtectedRange>& protected_ranges, BodySuppression& result) {
  // Without comments nothing can switch formatting off.
  if (gap_comments.empty() && enabled) {
    result.item_enabled.assign(items.size(), 1);
    result.enabled_at_end = true;
    return {};
  }
  std::vector<WalkEntry> entries;
  entries.reserve(items.size() + gap_comments.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemSpan span = element_span(*items[i]);
    entries.push_back({span.start, span.end, i, true, !is_whitespace_text(*items[i])});
  }
  for (size_t i = 0; i < gap_comments.size(); ++i) {
    const template_parser::Token& token = gap_comments[i]->token;
    entries.push_back({token.start_index, token.end_index, i, false, false});
  }
  sort_entries(entries);

  // An element is not protected whole: its tags and body have walks of
  // their own.
  struct BodyItems {
    static std::string_view skip_without_target() {
      return "'fmt: skip' must be followed by a node, expression, or rendered text";
    }
    const std::vector<const TemplateElement*>& items;
    void disabled_item(const WalkEntry& entry, Protector& protect) const {
      if (items[entry.index]->node() == nullptr) protect.disabled(entry.start, entry.end);
    }
  };
  Protector protect(protected_ranges, base);
  result.item_enabled.assign(items.size(), enabled ? 1 : 0);
  const WalkEnd end = TOLVO_TRY(
      walk_entries(entries, gap_comments, body_start, base, enabled, protect, result.item_enabled, BodyItems{items}));
  if (!end.enabled) protect.disabled(end.prev, body_end);
  result.enabled_at_end = end.enabled;
  return {};
}

std::expected<std::vector<uint8_t>, TemplateFormatFailure> start_tag_suppression_walk(
    const template_parser::HtmlStartTag& tag, uint64_t base, bool enabled,
    std::vector<ProtectedRange>& protected_ranges) {
  if (tag.comments.empty() && enabled) return std::vector<uint8_t>(tag.attrs.size(), 1);
  std::vector<const template_parser::HtmlAttr*> attributes;
  std::vector<const Comment*> comments;
  std::vector<WalkEntry> entries;
  for (const template_parser::HtmlAttr& attr : tag.attrs) {
    entries.push_back({attr.token.start_index, attr.token.end_index, attributes.size(), true, true});
    attributes.push_back(&attr);
  }
  for (const Comment& comment : tag.comments) {
    entries.push_back({comment.token.start_index, comment.token.end_index, comments.size(), false, false});
    comments.push_back(&comment);
  }
  sort_entries(entries);

  // While disabled, a template-valued attribute leaves its template text to
  // the value's own plan, which honours the directives written inside it.
  struct Attributes {
    static std::string_view skip_without_target() {
      return "'fmt: skip' inside a start tag must be followed by an attribute";
    }
    const std::vector<const template_parser::HtmlAttr*>& attributes;
    void disabled_item(const WalkEntry& entry, Protector& protect) const {
      const template_parser::HtmlAttr& attr = *attributes[entry.index];
      if (attr.kind == template_parser::HtmlAttrKind::Template && attr.inner_value) {
        const AttributeFragment fragment = unwrap_fragment(attr.inner_value->content);
        const uint64_t content_start = attr.inner_value->start_index + fragment.offset;
        protect.disabled(entry.start, content_start);
        protect.disabled(content_start + fragment.content.size(), entry.end);
      } else {
        protect.disabled(entry.start, entry.end);
      }
    }
  };
  std::vector<uint8_t> attribute_enabled(attributes.size(), enabled ? 1 : 0);
  Protector protect(protected_ranges, base);
  const WalkEnd end = TOLVO_TRY(walk_entries(entries, comments, tag.name.end_index, base, enabled, protect,
                                             attribute_enabled, Attributes{attributes}));
  if (!end.enabled) {
    const uint64_t delimiter = tag.is_self_closing ? 2 : 1;
    const uint64_t tag_end = tag.token.end_index;
    protect.disabled(end.prev, tag_end >= delimiter ? tag_end - delimiter : 0);
  }
  return attribute_enabled;
}

std::expected<void, TemplateFormatFailure> end_tag_suppression_walk(const template_parser::HtmlEndTag& tag,
                                                                    uint64_t base, bool enabled,
                                                                    std::vector<ProtectedRange>& protected_ranges) {
  Protector protect(protected_ranges, base);
  bool state = enabled;
  uint64_t prev = tag.name.end_index;
  for (const Comment& comment : tag.comments) {
    if (!state) protect.disabled(prev, comment.token.start_index);
    prev = comment.token.end_index;
    const std::optional<SuppressionDirective> directive = suppression_directive(comment);
    if (directive == SuppressionDirective::Skip) {
      return std::unexpected(
          suppression_failure(comment, base, "'fmt: skip' inside an end tag has no formatting target"));
    }
    if (directive) {
      auto next = apply_suppression_directive(comment, base, state);
      if (!next) return std::unexpected(std::move(next.error()));
      state = *next;
    } else if (!state) {
      protect.disabled(comment.token.start_index, comment.token.end_index);
    }
  }
  if (!state) {
    const uint64_t end = tag.token.end_index;
    protect.disabled(prev, end >= 1 ? end - 1 : 0);
  }
  return {};
}

}  // namespace tolvo::template_formatter
