// The pass driver and the inventory of one pass.
#include "tolvo_template_formatter/format_passes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/source_edits.h"
#include "tolvo_template_formatter/start_tag_rewrite.h"
#include "tolvo_template_formatter/structural_plan.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace tolvo::template_formatter {
namespace {

namespace tp = template_parser;

std::expected<tp::Template, tp::TemplateParseError> parse(std::string_view text) {
  return tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
}

std::string parse_error_text(const tp::TemplateParseError& error) { return tp::build_parse_diagnostic(error).message; }

// Stable sort by a key; the lists are sorted once per pass.
template <class T, class Key>
void sort_by(std::vector<T>& items, Key key) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

// The edits of one pass over `text` planned by `inventory`, sorted.
std::expected<std::vector<SourceEdit>, TemplateFormatFailure> pass_edits(std::string_view text,
                                                                         const SourceInventory& inventory) {
  const std::string_view line_ending = pass_line_ending(text);
  const std::span<const ProtectedRange> ranges = inventory.protected_ranges;
  std::vector<SourceEdit> edits;
  edits.reserve(inventory.line_breaks.size() + inventory.replacements.size() + 2 * inventory.start_tags.size());
  std::string line_break;
  for (const LineBreakGap& gap : inventory.line_breaks) {
    line_break.assign(line_ending).append(gap.indent, ' ');
    if (auto pushed = push_source_edit(text, ranges, edits, gap.start, gap.end, line_break); !pushed)
      return std::unexpected(std::move(pushed.error()));
  }
  for (const Replacement& replacement : inventory.replacements) {
    if (auto pushed = push_source_edit(text, ranges, edits, replacement.start, replacement.end, replacement.text);
        !pushed)
      return std::unexpected(std::move(pushed.error()));
  }
  for (const StartTagLayout& layout : inventory.start_tags) {
    if (auto pushed = rewrite_start_tag(text, line_ending, ranges, edits, layout); !pushed)
      return std::unexpected(std::move(pushed.error()));
  }
  sort_source_edits(edits);
  return edits;
}

}  // namespace

std::string_view pass_line_ending(std::string_view text) { return newline_of(text); }

void merge_protected_ranges(std::vector<ProtectedRange>& ranges) {
  size_t kept = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ProtectedRange r = ranges[i];
    if (kept == 0 || r.start > ranges[kept - 1].end) {
      ranges[kept++] = r;
      continue;
    }
    ProtectedRange& last = ranges[kept - 1];
    if (r.end > last.end) {
      last.end = r.end;
      last.skip = r.skip;
    } else if (r.end == last.end) {
      last.skip = static_cast<uint8_t>(last.skip & r.skip);
    }
  }
  ranges.resize(kept);
}

std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const tp::Template& tree) {
  ExpressionCache expressions;
  return build_source_inventory(text, tree, expressions);
}

std::expected<SourceInventory, TemplateFormatFailure> build_source_inventory(std::string_view text,
                                                                             const tp::Template& tree,
                                                                             ExpressionCache& expressions) {
  for (const tp::Comment& comment : tree.comments) {
    const tp::Token& token = comment.token;
    const bool spelled = token.start_index <= token.end_index && is_char_boundary(text, token.start_index) &&
                         is_char_boundary(text, token.end_index) &&
                         token.end_index - token.start_index == token.content.size() &&
                         text.substr(token.start_index, token.content.size()) == token.content;
    if (!spelled)
      return std::unexpected(TemplateFormatFailure{std::pair{token.start_index, token.end_index},
                                                   "comment span does not match its source content", std::nullopt,
                                                   TemplateFormatErrorKind::SourceSpan});
  }
  SourceInventory inventory;
  inventory.comments = CommentMap::from_comments(tree.comments);

  PlanScope scope;
  scope.source = text;
  scope.local_source = text;
  scope.comments = &tree.comments;
  if (auto planned = plan_structural_edits(scope, tree.elements, 0, text.size(), std::nullopt, true, expressions,
                                           inventory);
      !planned)
    return std::unexpected(std::move(planned.error()));

  if (const size_t unassociated = inventory.comments.unassociated_count(); unassociated != 0)
    return std::unexpected(TemplateFormatFailure::invariant("formatter could not associate " +
                                                            std::to_string(unassociated) + " template comment(s)"));

  sort_by(inventory.start_tags, [](const StartTagLayout& t) { return t.tag_start; });
  sort_by(inventory.line_breaks, [](const LineBreakGap& g) { return g.start; });
  sort_by(inventory.replacements, [](const Replacement& r) { return r.start; });
  sort_by(inventory.protected_ranges, [](const ProtectedRange& r) { return std::pair{r.start, r.end}; });
  merge_protected_ranges(inventory.protected_ranges);
  return inventory;
}

uint64_t pass_limit(const SourceInventory& first) {
  return first.start_tags.size() + first.line_breaks.size() + first.replacements.size() + 2;
}

uint64_t growth_limit(uint64_t input_size) { return 16 * input_size + (uint64_t{16} << 20); }

namespace {

// The passes of a run whose first plan, `first`, is made: edit, apply,
// re-parse and re-plan with `build` until a pass changes nothing.
std::expected<FormatPassesResult, TemplateFormatFailure> run_planned_passes(std::string_view text,
                                                                           SourceInventory first,
                                                                           const InventoryBuilder& build) {
  const uint64_t limit = pass_limit(first);
  const uint64_t size_limit = growth_limit(text.size());

  std::string current(text);
  std::optional<SourceInventory> later;  // the plan of `current` once a pass changed the text
  uint64_t changing_passes = 0;
  while (true) {
    const SourceInventory& inventory = later ? *later : first;
    auto edits = pass_edits(current, inventory);
    if (!edits) return std::unexpected(std::move(edits.error()));
    if (auto checked = check_source_edits(current, *edits, inventory.protected_ranges); !checked)
      return std::unexpected(std::move(checked.error()));
    if (edited_size_bound(current, *edits) > size_limit)
      return std::unexpected(TemplateFormatFailure{std::nullopt,
                                                   "formatted template would grow past " +
                                                       std::to_string(size_limit) + " bytes",
                                                   std::nullopt, TemplateFormatErrorKind::Unsupported});
    auto next = apply_source_edits(current, *edits);
    if (!next) return std::unexpected(std::move(next.error()));
    if (*next == current) return FormatPassesResult{std::move(current), std::move(first), changing_passes + 1};

    auto tree = parse(*next);
    if (!tree)
      return std::unexpected(TemplateFormatFailure::invariant("an intermediate formatter pass did not reparse: " +
                                                              parse_error_text(tree.error())));
    auto rebuilt = build(*next, *tree);
    if (!rebuilt)
      return std::unexpected(TemplateFormatFailure::invariant(
          "an intermediate formatter pass failed source validation: " + rebuilt.error().message));
    if (++changing_passes == limit)
      return std::unexpected(
          TemplateFormatFailure::invariant("formatter did not converge after " + std::to_string(limit) + " passes"));
    current = std::move(*next);
    later = std::move(*rebuilt);
  }
}

// The builder of a run whose passes share `expressions`.
InventoryBuilder cached_builder(ExpressionCache& expressions) {
  return [&expressions](std::string_view text, const tp::Template& tree) {
    return build_source_inventory(text, tree, expressions);
  };
}

}  // namespace

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text) {
  ExpressionCache expressions;
  std::expected<SourceInventory, TemplateFormatFailure> first;
  {
    auto tree = parse(text);  // released before the passes
    if (!tree) return std::unexpected(syntax_error_from_parse(tree.error()));
    first = build_source_inventory(text, *tree, expressions);
    if (!first) return std::unexpected(std::move(first.error()));
  }
  return run_planned_passes(text, std::move(*first), cached_builder(expressions));
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           const tp::Template& tree) {
  ExpressionCache expressions;
  auto first = build_source_inventory(text, tree, expressions);
  if (!first) return std::unexpected(std::move(first.error()));
  return run_planned_passes(text, std::move(*first), cached_builder(expressions));
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           SourceInventory first) {
  ExpressionCache expressions;
  return run_planned_passes(text, std::move(first), cached_builder(expressions));
}

std::expected<FormatPassesResult, TemplateFormatFailure> run_format_passes(std::string_view text,
                                                                           const InventoryBuilder& build) {
  std::expected<SourceInventory, TemplateFormatFailure> first;
  {
    auto tree = parse(text);
    if (!tree) return std::unexpected(syntax_error_from_parse(tree.error()));
    first = build(text, *tree);
    if (!first) return std::unexpected(std::move(first.error()));
  }
  return run_planned_passes(text, std::move(*first), build);
}

}  // namespace tolvo::template_formatter
