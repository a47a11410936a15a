// Start-tag span checks and layout records.
#include "tolvo_template_formatter/start_tag_layout.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/body_items.h"
#include "tolvo_template_formatter/char_boundary.h"
#include "vesk_support/try.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

// Builds the SourceSpan failure for a range; the callers below pass offsets of the whole text,
// with the scope's base already added.
std::unexpected<TemplateFormatFailure> span_failure(uint64_t start, uint64_t end, std::string message) {
  return std::unexpected(
      TemplateFormatFailure{std::pair{start, end}, std::move(message), std::nullopt, TemplateFormatErrorKind::SourceSpan});
}

// Whether [start, end) of `source` holds only structural whitespace; a range
// off the text or off character boundaries does not.
bool whitespace_between(std::string_view source, uint64_t start, uint64_t end) {
  // The two comparisons come first because substr throws on a start past the end of the text, and
  // end - start would wrap for a backwards range.
  return start <= end && end <= source.size() && is_structural_whitespace(source.substr(start, end - start));
}

}  // namespace

// Accounts for every byte from the end of the name to the delimiter: each belongs to an item or to
// whitespace, so laying the tag out again cannot drop source text. Items must come sorted by
// start. For <a b="1" c> the name ends at 2, the items are 3..8 and 9..10 and the delimiter starts
// at 10, so the gaps tested are 2..3, 8..9 and 10..10.
std::expected<void, TemplateFormatFailure> check_start_tag_spans(std::string_view source, uint64_t tag_start,
                                                                 uint64_t tag_end, uint64_t name_start,
                                                                 uint64_t name_end, uint64_t delimiter_start,
                                                                 std::span<const StartTagItem> items) {
  // Equality is allowed: in <br/> the name ends at 3, just where the delimiter starts.
  if (tag_start > name_start || name_end > tag_end || name_end > delimiter_start || tag_start > delimiter_start)
    return span_failure(tag_start, tag_end, "start tag child span lies outside its tag");
  uint64_t previous = name_end;
  for (const StartTagItem& item : items) {
    // previous is the end of the name for the first item and the end of the item before for the
    // rest, so this one test catches overlap, wrong order and an item that starts inside the name.
    if (item.end > delimiter_start || item.start < previous)
      return span_failure(item.start, item.end, "start tag items overlap or are out of order");
    // The failure carries the gap, not the item, since the unexpected text lies in the gap.
    if (!whitespace_between(source, previous, item.start))
      return span_failure(previous, item.start, "start tag item gap contains non-whitespace source");
    previous = item.end;
  }
  // The last gap; for a tag without items it is the whole stretch from name to delimiter.
  if (!whitespace_between(source, previous, delimiter_start))
    return span_failure(previous, delimiter_start, "start tag delimiter gap contains non-whitespace source");
  return {};
}

std::expected<StartTagLayout, TemplateFormatFailure> start_tag_layout(const PlanScope& scope, const tp::Node& node,
                                                                      uint64_t column) {
  StartTagLayout layout;
  TOLVO_TRY_VOID(start_tag_layout_into(scope, node, column, layout));
  return layout;
}

// Expects a freshly made layout: items are appended without clearing, and empty_body is set when
// it applies but never reset. breaks_beside_expression is left as it was. After a failure the
// layout is partly filled and should not be used.
std::expected<void, TemplateFormatFailure> start_tag_layout_into(const PlanScope& scope, const tp::Node& node,
                                                                 uint64_t column, StartTagLayout& layout) {
  const tp::HtmlStartTag& tag = node.start_tag();
  const uint64_t base = scope.base;
  // Worked out once, since every token check of the tag needs it.
  const bool document = is_document_scope(scope);
  TOLVO_TRY_VOID(check_token_span(scope, document, tag.token, "start tag"));
  TOLVO_TRY_VOID(check_token_span(scope, document, tag.name, "start tag name"));

  // From here on positions are offsets in the whole text: a tag at 5 in a local text with base 40
  // is recorded at 45.
  layout.tag_start = tag.token.start_index + base;
  layout.tag_end = tag.token.end_index + base;
  layout.name_start = tag.name.start_index + base;
  layout.name_end = tag.name.end_index + base;
  layout.column = column;
  const std::string_view delimiter = tag.is_self_closing ? "/>" : ">";
  // Guards the unsigned subtraction below, which would wrap to a huge offset if the tag ended at 1
  // and the delimiter were two bytes long.
  if (layout.tag_end < delimiter.size())
    return span_failure(layout.tag_start, layout.tag_end, "start tag is shorter than its delimiter");
  layout.delimiter_start = layout.tag_end - delimiter.size();
  layout.delimiter_end = layout.tag_end;
  // Compares the parser's flag with the text. If <br> at 0..4 were flagged self-closing, the
  // delimiter would start at 2 and read r> instead of />, and the tag is refused.
  if (!is_char_boundary(scope.source, layout.delimiter_start) ||
      scope.source.substr(layout.delimiter_start, delimiter.size()) != delimiter)
    return span_failure(layout.delimiter_start, layout.tag_end, "start tag delimiter does not match its parser flag");

  const bool has_comments = !tag.comments.empty();
  // An upper bound, as repeated comments are dropped below. One reservation spares regrowth, and a
  // bare tag reserves nothing.
  if (!tag.attrs.empty() || has_comments) layout.items.reserve(tag.attrs.size() + tag.comments.size());
  for (const tp::HtmlAttr& attr : tag.attrs) {
    TOLVO_TRY_VOID(check_token_span(scope, document, attr.token, "attribute"));
    TOLVO_TRY_VOID(check_token_span(scope, document, attr.key, "attribute key"));
    // The reference stays valid because nothing else is appended until the next round of the loop.
    StartTagItem& item = layout.items.emplace_back();
    if (attr.value) {
      TOLVO_TRY_VOID(check_token_span(scope, document, *attr.value, "attribute value"));
      item.has_value = 1;
      item.value_start = attr.value->start_index + base;
      item.value_end = attr.value->end_index + base;
    }
    // Only checked, not recorded: the item keeps the span of the full value token.
    if (attr.inner_value) {
      TOLVO_TRY_VOID(check_token_span(scope, document, *attr.inner_value, "attribute inner value"));
    }
    item.start = attr.token.start_index + base;
    item.end = attr.token.end_index + base;
    item.key_start = attr.key.start_index + base;
    item.key_end = attr.key.end_index + base;
  }
  if (has_comments) {
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    for (const tp::Comment& comment : tag.comments) {
      TOLVO_TRY_VOID(check_token_span(scope, document, comment.token, "start tag comment"));
      const std::pair span{comment.token.start_index + base, comment.token.end_index + base};
      // The same comment may be listed more than once. Kept twice, a comment at 10..15 would fail
      // the span check below, as its second copy starts at 10, before the previous end of 15.
      if (std::find(seen.begin(), seen.end(), span) != seen.end()) continue;
      seen.push_back(span);
      StartTagItem item;
      item.has_value = StartTagItem::kComment;
      item.start = span.first;
      item.end = span.second;
      layout.items.push_back(item);
    }
  }
  const auto before = [](const StartTagItem& a, const StartTagItem& b) { return a.start < b.start; };
  // Attributes were added first and comments after them, so a comment standing before an attribute
  // leaves the items out of order. When they are already in order the sort is skipped.
  if (!std::is_sorted(layout.items.begin(), layout.items.end(), before))
    std::stable_sort(layout.items.begin(), layout.items.end(), before);
  // Has to follow the sort, since it walks the items from left to right and takes a smaller start
  // for an overlap.
  TOLVO_TRY_VOID(check_start_tag_spans(scope.source, layout.tag_start, layout.tag_end, layout.name_start,
                                       layout.name_end, layout.delimiter_start, layout.items));

  if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value)) {
    const uint64_t end_tag_start = with_body->end_tag.token.start_index + base;
    // Equal offsets mean not even whitespace lies between the tags: <p></p> has its start tag at
    // 0..3 and its end tag at 3..7, so empty_body is (3, 7). In other cases it stays unset.
    if (end_tag_start == layout.tag_end)
      layout.empty_body = std::pair{layout.tag_end, with_body->end_tag.token.end_index + base};
  }
  return {};
}

}  // namespace tolvo::template_formatter
