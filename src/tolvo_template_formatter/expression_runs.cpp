// The lines shared by expression elements, from the spans of all of them.
#include "tolvo_template_formatter/expression_runs.h"

#include <algorithm>
#include <deque>
#include <iterator>

#include "tolvo_template_formatter/attribute_fragment.h"
#include "tolvo_template_formatter/structural_plan.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

}  // namespace

bool ExpressionRuns::ends_on_line_before(uint64_t position) {
  if (!collected_) {
    // Every element ends in "}}": a line without one before the position
    // has no element ending there.
    const std::string_view text = index_.text();
    bool seen = false;
    for (uint64_t at = position; at >= 2 && !is_line_break(text[at - 1]); --at) {
      if (text[at - 1] == '}' && text[at - 2] == '}') {
        seen = true;
        break;
      }
    }
    if (!seen) return false;
    collect();
  }
  // The last element ending at or before the position.
  const auto after = std::partition_point(spans_.begin(), spans_.end(),
                                          [&](const auto& span) { return span.second <= position; });
  return after != spans_.begin() && std::prev(after)->second > index_.line_start(position);
}

bool ExpressionRuns::starts_on_line_after(uint64_t position) {
  if (!collected_) {
    // Every element starts with "{{".
    const std::string_view text = index_.text();
    bool seen = false;
    for (uint64_t at = position; at + 1 < text.size() && !is_line_break(text[at]); ++at) {
      if (text[at] == '{' && text[at + 1] == '{') {
        seen = true;
        break;
      }
    }
    if (!seen) return false;
    collect();
  }
  // The first element starting at or after the position.
  const auto next = std::partition_point(spans_.begin(), spans_.end(),
                                         [&](const auto& span) { return span.first < position; });
  return next != spans_.end() && next->first < index_.line_end(position);
}

uint64_t ExpressionRuns::line_indent(uint64_t position) const {
  const std::string_view text = index_.text();
  const uint64_t start = index_.line_start(position);
  uint64_t at = start;
  while (at < position && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at - start;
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
      continue;
    }
    const tp::Node* node = element.node();
    if (node == nullptr || depth >= kMaxTemplateNesting) continue;
    if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value))
      stack.push_back({with_body->body.elements.begin(), with_body->body.elements.end(), base, depth + 1});
    for (const tp::HtmlAttr& attr : node->start_tag().attrs) {
      if (attr.kind != tp::HtmlAttrKind::Template || !attr.inner_value) continue;
      const AttributeFragment fragment = unwrap_fragment(attr.inner_value->content);
      auto parsed = tp::parse_template_source(fragment.content, tp::ExpressionLanguageCode::Python);
      if (!parsed) continue;
      values.push_back(std::move(*parsed));
      stack.push_back({values.back().elements.begin(), values.back().elements.end(),
                       base + attr.inner_value->start_index + fragment.offset, depth + 1});
    }
  }
  std::sort(spans_.begin(), spans_.end());
}

}  // namespace tolvo::template_formatter
