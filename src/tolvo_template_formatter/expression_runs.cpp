// The lines shared by expression elements, from the spans of the elements
// and of the start tags.
#include "tolvo_template_formatter/expression_runs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/structural_plan.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

using Span = std::pair<uint64_t, uint64_t>;

// The first span of `spans` (ascending, disjoint) that ends after `offset`.
std::vector<Span>::const_iterator first_ending_after(const std::vector<Span>& spans, uint64_t offset) {
  return std::partition_point(spans.begin(), spans.end(), [&](const Span& span) { return span.second <= offset; });
}

}  // namespace

bool ExpressionRuns::line_ends_between(uint64_t from, uint64_t to) {
  const std::string_view text = index_.text();
  auto tag = first_ending_after(tags_, from);
  uint64_t at = from;
  while (at < to) {
    // The next line break at or after `at`, before `to`.
    while (at < to && text[at] != '\n' && text[at] != '\r') ++at;
    if (at == to) return false;
    while (tag != tags_.end() && tag->second <= at) ++tag;
    if (tag == tags_.end() || tag->first > at) return true;
    at = tag->second;  // every line break of the tag is one inside it
  }
  return false;
}

bool ExpressionRuns::ends_on_line_before(uint64_t position) {
  collect();
  // The last element ending at or before the position.
  const auto after = first_ending_after(spans_, position);
  return after != spans_.begin() && !line_ends_between(std::prev(after)->second, position);
}

bool ExpressionRuns::starts_on_line_after(uint64_t position) {
  collect();
  // The first element starting at or after the position.
  const auto next =
      std::partition_point(spans_.begin(), spans_.end(), [&](const Span& span) { return span.first < position; });
  return next != spans_.end() && !line_ends_between(position, next->first);
}

bool ExpressionRuns::shares_line(uint64_t start) {
  collect();
  const auto at =
      std::partition_point(spans_.begin(), spans_.end(), [&](const Span& span) { return span.first < start; });
  return at != spans_.end() && at->first == start && shares_[at - spans_.begin()] != 0;
}

const std::vector<Span>& ExpressionRuns::spans() {
  collect();
  return spans_;
}

const std::vector<Span>& ExpressionRuns::values() {
  collect();
  return values_;
}

std::optional<size_t> ExpressionRuns::order_of(uint64_t start) {
  collect();
  const auto at =
      std::partition_point(spans_.begin(), spans_.end(), [&](const Span& span) { return span.first < start; });
  if (at == spans_.end() || at->first != start) return std::nullopt;
  return static_cast<size_t>(at - spans_.begin());
}

std::optional<uint64_t> ExpressionRuns::end_before(uint64_t position) {
  collect();
  const auto after = first_ending_after(spans_, position);
  if (after == spans_.begin()) return std::nullopt;
  return std::prev(after)->second;
}

uint64_t ExpressionRuns::first_line_start(uint64_t line) const {
  // Back over the line breaks inside start tags: the start tag holding the
  // line break that ends the line before, if one does, goes on from the
  // first line of the line it starts on, known for the tags resolved so far.
  while (line > 0) {
    const auto tag = first_ending_after(tags_, line - 1);
    if (tag == tags_.end() || tag->first > line - 1) break;
    const size_t at = static_cast<size_t>(tag - tags_.begin());
    if (at < tag_first_lines_.size()) return tag_first_lines_[at];
    line = index_.line_start(tag->first);
  }
  return line;
}

uint64_t ExpressionRuns::continued_line_start(uint64_t position) {
  collect();
  if (tag_first_lines_.size() != tags_.size()) {
    // Per start tag, the start of the first line of the line it starts on,
    // in text order: the tag holding a line break before it comes before it
    // and is resolved already. A line of many broken tags is thus followed
    // back once, not once per question.
    tag_first_lines_.clear();
    tag_first_lines_.reserve(tags_.size());
    for (const Span& tag : tags_) tag_first_lines_.push_back(first_line_start(index_.line_start(tag.first)));
  }
  return first_line_start(index_.line_start(position));
}

uint64_t ExpressionRuns::line_indent(uint64_t position) {
  const uint64_t line = continued_line_start(position);
  // The questions come line by line: the last answer is kept.
  if (line == indent_line_ && indent_known_) return indent_;
  const std::string_view text = index_.text();
  uint64_t at = line;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  indent_line_ = line;
  indent_ = at - line;
  indent_known_ = true;
  return indent_;
}

void ExpressionRuns::collect() {
  if (collected_) return;
  collected_ = true;
  // A walk with an explicit stack over the bodies and over the parses of
  // template attribute values, kept alive while they are walked. A value
  // that does not parse, or lies deeper than a plan goes, holds no element
  // counted here: the plan fails on it before any line matters.
  struct Level {
    tp::SharedList<tp::TemplateElement>::const_iterator next;
    tp::SharedList<tp::TemplateElement>::const_iterator end;
    uint64_t base;
    uint64_t depth;
  };
  std::deque<tp::Template> values;
  std::vector<Level> stack;
  stack.push_back({body_.begin(), body_.end(), base_, 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.end) {
      stack.pop_back();
      continue;
    }
    const tp::TemplateElement& element = *level.next;
    ++level.next;
    const uint64_t base = level.base;
    const uint64_t depth = level.depth;  // `level` is not read after the stack grows
    if (const auto* expr = std::get_if<tp::Expr>(&element.value)) {
      spans_.emplace_back(expr->token.start_index + base, expr->token.end_index + base);
      values_.emplace_back(expr->value.start_index + base, expr->value.end_index + base);
      continue;
    }
    const tp::Node* node = element.node();
    if (node == nullptr) continue;
    const tp::HtmlStartTag& start_tag = node->start_tag();
    uint64_t tag_from = start_tag.token.start_index + base;
    if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value); with_body != nullptr && depth < kMaxTemplateNesting)
      stack.push_back({with_body->body.elements.begin(), with_body->body.elements.end(), base, depth + 1});
    for (const tp::HtmlAttr& attr : start_tag.attrs) {
      if (attr.kind != tp::HtmlAttrKind::Template || !attr.inner_value) continue;
      const uint64_t value_start = attr.inner_value->start_index + base;
      tags_.emplace_back(tag_from, value_start);
      tag_from = attr.inner_value->end_index + base;
      if (depth >= kMaxTemplateNesting) continue;
      const AttributeFragment fragment = unwrap_fragment(attr.inner_value->content);
      auto parsed = tp::parse_template_source(fragment.content, tp::ExpressionLanguageCode::Python);
      if (!parsed) continue;
      values.push_back(std::move(*parsed));
      stack.push_back({values.back().elements.begin(), values.back().elements.end(), value_start + fragment.offset,
                       depth + 1});
    }
    tags_.emplace_back(tag_from, start_tag.token.end_index + base);
  }
  // The walk goes in text order (a start tag's values before its body), so
  // both lists mostly come sorted.
  if (!std::is_sorted(spans_.begin(), spans_.end())) {
    // Each element's expression lies inside it: sorted alike.
    std::sort(spans_.begin(), spans_.end());
    std::sort(values_.begin(), values_.end());
  }
  if (!std::is_sorted(tags_.begin(), tags_.end())) std::sort(tags_.begin(), tags_.end());
  // Whether a line ends between each element and the next.
  const size_t count = spans_.size();
  std::vector<uint8_t> apart(count + 1, 1);  // apart[i]: a line ends before element i (always before the first)
  for (size_t i = 1; i < count; ++i) apart[i] = line_ends_between(spans_[i - 1].second, spans_[i].first) ? 1 : 0;
  shares_.assign(count, 0);
  for (size_t i = 0; i < count; ++i) shares_[i] = apart[i] == 0 || apart[i + 1] == 0 ? 1 : 0;
}

}  // namespace tolvo::template_formatter
