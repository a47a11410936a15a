// Dict displays and dict comprehensions.
#include "vesk_python_formatter/expression/expr_dict.h"

#include <algorithm>

#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/comprehension.h"
#include "vesk_python_formatter/subtree.h"

namespace vesk {
namespace {

using E = FormatElement;

// The comments of `dangling` (in source order) that end before `start`.
std::span<const SourceComment> ending_before(std::span<const SourceComment> dangling, TextSize start) {
  // The binary search is valid because the comments come in source order. A comment ending exactly
  // at `start` still counts, and the result is a view into `dangling`, not a copy.
  const auto split = std::partition_point(dangling.begin(), dangling.end(),
                                          [&](const SourceComment& c) { return c.slice.end <= start; });
  return dangling.first(static_cast<size_t>(split - dangling.begin()));
}

}  // namespace

FormatResult format_dict(PyFormatter& f, const ExprDict& dict) {
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(dict));
  // Must come before `items[0]` is read below; an empty dict hands all its comments to the
  // empty-brackets writer.
  if (dict.items.empty()) return format_empty_parenthesized(f, "{", dangling, "}");
  const std::span<const SourceComment> open = ending_before(dangling, dict_item_range(dict.items[0]).start());
  // `open` and `rest` split the run without overlap, so a comment goes either behind the brace or
  // to the items writer, not to both.
  const std::span<const SourceComment> rest = dangling.subspan(open.size());
  auto items = [&](PyFormatter& inner) { return dict_items_body(inner, dict, rest); };
  return write_in_parentheses(f, "{", open, items, "}", false);
}

FormatResult format_dict_comprehension(PyFormatter& f, const ExprDictComp& comprehension) {
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(comprehension));
  // `{**m for ...}` has no key, so the value is the first expression and its start decides which
  // comments follow the brace.
  const PyExpr& first = comprehension.key ? *comprehension.key : *comprehension.value;
  const std::span<const SourceComment> open = ending_before(dangling, first.range().start());
  const std::span<const SourceComment> rest = dangling.subspan(open.size());
  auto body = [&](PyFormatter& inner) -> FormatResult {
    // One group around entry and clauses lets them break together, apart from what encloses the
    // braces.
    inner.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    TOLVO_TRY_VOID(dict_comprehension_body(inner, comprehension, rest));
    inner.write_element(E::end(TagKind::Group));
    return {};
  };
  return write_in_parentheses(f, "{", open, body, "}", false);
}

}  // namespace vesk
