// The test driver of a formatting pass's body walks.
#include "body_walk_support.h"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/suppression.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo_test {
namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// Deeper nesting is refused rather than recursed into: the tests' templates
// stay far below it.
constexpr int kDepthLimit = 4000;

// `body` and `start_tag` call each other: a body walks the tags of its elements, and a tag walks
// the bodies of its template-valued attributes. Results are appended to `walk`, and a false return
// means that a failure is stored there and the walk must stop.
struct Walker {
  TemplateWalk& walk;

  // Offsets in a parsed tree count from the start of `local_source`; adding `base` makes them
  // absolute in the document. The index must come from the same parse as the elements walked with
  // it.
  struct Scope {
    std::string_view local_source;
    tf::GapCommentIndex* index;
    uint64_t base;
  };

  // Returns false so that callers can write `return fail(...)`. As false unwinds the whole
  // recursion, the first failure is not overwritten by a later one.
  bool fail(tf::TemplateFormatFailure failure) {
    walk.failure = std::move(failure);
    return false;
  }

  // Walks one body; gives the state at its end through `enabled_at_end`.
  bool body(const Scope& scope, const tp::SharedList<tp::TemplateElement>& elements, uint64_t start, uint64_t end,
            std::optional<std::string_view> parent, bool enabled, int depth, bool& enabled_at_end) {
    // Depth grows for nested elements and for attribute values alike, so a mixture of both is
    // bounded too.
    if (depth > kDepthLimit) return fail(tf::TemplateFormatFailure::invariant("test walk too deep"));
    const std::vector<const tp::TemplateElement*> items = tf::body_item_pointers(elements);
    const std::vector<tf::ItemSpan> spans = tf::item_spans(items);
    tf::GapComments gaps;
    tf::collect_gap_comments(spans, *scope.index, start, end, gaps);
    const std::vector<const tp::Comment*>& gap = gaps.comments;
    // Yields one enabled byte per item and the state at the end of the body, and adds to the
    // shared list of protected ranges.
    auto suppression = tf::suppression_walk(items, gap, start, end, scope.base, enabled, walk.protected_ranges);
    if (!suppression) return fail(std::move(suppression.error()));
    if (auto done = tf::associate_body_comments(walk.comments, spans, gaps, scope.local_source, scope.base, start, end);
        !done) {
      return fail(std::move(done.error()));
    }
    // The initializers follow the field order of `WalkedBody`. Items and gap comments start empty
    // and are filled below with absolute spans.
    WalkedBody record{start + scope.base, end + scope.base, {}, tf::compute_item_layouts(elements, parent),
                      suppression->item_enabled, {}};
    for (const tf::ItemSpan& span : spans) record.items.push_back({span.start + scope.base, span.end + scope.base});
    for (const tp::Comment* c : gap) {
      record.gap_comments.push_back({c->token.start_index + scope.base, c->token.end_index + scope.base});
    }
    // Recorded before descending, so an outer body precedes the bodies inside it.
    walk.bodies.push_back(std::move(record));

    for (size_t i = 0; i < items.size(); ++i) {
      const auto* node = items[i]->node();
      // Elements without a node have no tags or body to walk.
      if (node == nullptr) continue;
      const bool item_enabled = suppression->item_enabled[i] != 0;
      if (!start_tag(scope, node->start_tag(), item_enabled, depth)) return false;
      const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value);
      if (with_body == nullptr) continue;
      if (auto done = tf::associate_end_tag_comments(walk.comments, with_body->end_tag, scope.base); !done) {
        return fail(std::move(done.error()));
      }
      // Receives the suppression state at the end of the inner body, which then decides how the
      // end tag is treated. It does not reach the next sibling, whose state comes from this body's
      // own `item_enabled`.
      bool inner_end = true;
      // The inner body runs from the end of the start tag to the start of the end tag. It belongs
      // to the same parse, so the scope is passed on unchanged.
      if (!body(scope, with_body->body.elements, with_body->start_tag.token.end_index,
                with_body->end_tag.token.start_index, std::string_view(with_body->start_tag.name.content),
                item_enabled, depth + 1, inner_end)) {
        return false;
      }
      if (auto done = tf::end_tag_suppression_walk(with_body->end_tag, scope.base, inner_end, walk.protected_ranges);
          !done) {
        return fail(std::move(done.error()));
      }
    }
    enabled_at_end = suppression->enabled_at_end;
    return true;
  }

  bool start_tag(const Scope& scope, const tp::HtmlStartTag& tag, bool enabled, int depth) {
    // Gives one byte per attribute in the order of `tag.attrs`; the loop below depends on that to
    // pair them by `index`.
    auto attribute_enabled = tf::start_tag_suppression_walk(tag, scope.base, enabled, walk.protected_ranges);
    if (!attribute_enabled) return fail(std::move(attribute_enabled.error()));
    // Must run before the values are walked: it first ties a comment within a value to the
    // attribute, and the walk of that value's body then replaces this with the more precise
    // association.
    if (auto done = tf::associate_start_tag_comments(walk.comments, tag, scope.local_source, scope.base); !done) {
      return fail(std::move(done.error()));
    }
    size_t index = 0;
    for (const tp::HtmlAttr& attr : tag.attrs) {
      const bool attr_enabled = (*attribute_enabled)[index++] != 0;
      walk.attributes.push_back({{attr.token.start_index + scope.base, attr.token.end_index + scope.base},
                                 attr_enabled});
      // Only template-valued attributes that have a value contain a body to walk.
      if (attr.kind != tp::HtmlAttrKind::Template || !attr.inner_value) continue;
      const tf::AttributeFragment fragment = tf::unwrap_fragment(attr.inner_value->content);
      auto nested = tp::parse_template_source(fragment.content, tp::ExpressionLanguageCode::NotGiven);
      if (!nested) return fail(tf::TemplateFormatFailure::invariant("nested template did not parse"));
      // `nested` and this index are locals that the recursive call below refers to, so both have
      // to stay alive until it returns.
      tf::GapCommentIndex index_of_value(nested->comments);
      // In `<c-comp c-label="<>{# c #}...`, the value starts at 17 and its content follows the two
      // bytes of `<>`, so the base is 0 + 17 + 2 = 19 and local offset 0 means byte 19 of the
      // document.
      const Scope value_scope{fragment.content, &index_of_value,
                              scope.base + attr.inner_value->start_index + fragment.offset};
      // The state at the end of a value is dropped, so a suppression opened in it does not carry
      // over to later attributes or to the element's body.
      bool ignored = true;
      if (!body(value_scope, nested->elements, 0, fragment.content.size(), std::nullopt, attr_enabled, depth + 1,
                ignored)) {
        return false;
      }
    }
    return true;
  }
};

}  // namespace

TemplateWalk walk_template(std::string_view source) {
  TemplateWalk walk;
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  if (!parsed) {
    walk.failure = tf::TemplateFormatFailure::invariant("test template did not parse");
    return walk;
  }
  // The tree is moved into the result first, so that the comment map and the index are built from
  // the list that is returned with it.
  walk.tree = std::move(*parsed);
  walk.comments = tf::CommentMap::from_comments(walk.tree.comments);
  // The top level finds its comments' map rows through the index, as the
  // planner does; attribute values look them up by key.
  tf::GapCommentIndex index(walk.tree.comments, &walk.comments);
  Walker walker{walk};
  bool ignored = true;
  // The returned bool can be ignored because a failure is already in `walk.failure`. The top level
  // has no parent name and starts enabled with base 0.
  walker.body({source, &index, 0}, walk.tree.elements, 0, source.size(), std::nullopt, true, 0, ignored);
  return walk;
}

std::vector<tf::ItemSpan> scanned_gap_comments(const tp::SharedList<tp::Comment>& comments,
                                               const std::vector<tf::ItemSpan>& items, uint64_t start, uint64_t end) {
  // The ordered set removes repeated spans and sorts by start, whatever the order of the list.
  std::set<std::pair<uint64_t, uint64_t>> taken;
  for (const tp::Comment& c : comments) {
    if (tf::comment_kind(c.token.content) != tf::CommentKind::TemplateComment) continue;
    const uint64_t s = c.token.start_index;
    const uint64_t e = c.token.end_index;
    // A comment that only partly lies in the range is left out.
    if (s < start || e > end) continue;
    bool inside = false;
    // The bounds are inclusive, so a comment with exactly the span of an item counts as inside it.
    for (const tf::ItemSpan& item : items) inside = inside || (item.start <= s && e <= item.end);
    if (!inside) taken.insert({s, e});
  }
  std::vector<tf::ItemSpan> out;
  for (const auto& [s, e] : taken) out.push_back({s, e});
  return out;
}

bool is_protected(const std::vector<tf::ProtectedRange>& ranges, uint64_t start, uint64_t end) {
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  std::vector<std::pair<uint64_t, uint64_t>> sorted;
  for (const tf::ProtectedRange& r : ranges) sorted.emplace_back(r.start, r.end);
  // The merge below compares each range only with the last merged one, which works only on sorted
  // input.
  std::sort(sorted.begin(), sorted.end());
  for (const auto& r : sorted) {
    // Touching ranges are joined as well: with 0 to 5 and 5 to 9, the query 3 to 8 lies in the
    // union though neither range holds it alone.
    if (!merged.empty() && r.first <= merged.back().second) {
      // The maximum keeps a contained range from shrinking the merged one: 0 to 10 followed by 2
      // to 4 still ends at 10.
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  for (const auto& [s, e] : merged) {
    // For an empty query both edges count as inside, so position 9 is protected by the range 0 to
    // 9.
    if (s <= start && end <= e) return true;
  }
  return false;
}

}  // namespace tolvo_test
