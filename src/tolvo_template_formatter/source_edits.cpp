// The edit set: protected-range lookup, adding, checking and applying edits.
#include "tolvo_template_formatter/source_edits.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tolvo_template_formatter/char_boundary.h"

namespace tolvo::template_formatter {
namespace {

std::unexpected<TemplateFormatFailure> span_failure(uint64_t start, uint64_t end, std::string message) {
  return std::unexpected(
      TemplateFormatFailure{std::pair{start, end}, std::move(message), std::nullopt, TemplateFormatErrorKind::SourceSpan});
}

bool valid_span(std::string_view text, uint64_t start, uint64_t end) {
  return start <= end && is_char_boundary(text, start) && is_char_boundary(text, end);
}

constexpr std::string_view kOffBoundaries = "formatter source span is not on UTF-8 boundaries";

}  // namespace

bool touches_protected_range(std::span<const ProtectedRange> ranges, uint64_t start, uint64_t end) {
  if (start == end) {
    // The last range starting at or before the insertion: merged ranges
    // neither overlap nor touch, so every earlier one ends before it.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), start,
                                  [](uint64_t p, const ProtectedRange& r) { return p < r.start; });
    if (after == ranges.begin()) return false;
    const ProtectedRange& r = *std::prev(after);
    return start < r.end || (start == r.end && r.skip == 0);
  }
  // The first range ending after the span's start (merged ranges end in
  // increasing order) is the only one that can share a byte with it first.
  auto first = std::partition_point(ranges.begin(), ranges.end(),
                                    [&](const ProtectedRange& r) { return r.end <= start; });
  return first != ranges.end() && first->start < end;
}

std::expected<void, TemplateFormatFailure> push_source_edit(std::string_view text,
                                                            std::span<const ProtectedRange> ranges,
                                                            std::vector<SourceEdit>& edits, uint64_t start,
                                                            uint64_t end, std::string_view replacement) {
  if (!valid_span(text, start, end)) return span_failure(start, end, std::string(kOffBoundaries));
  if (text.substr(start, end - start) == replacement) return {};
  if (touches_protected_range(ranges, start, end)) return {};
  edits.push_back({std::string(replacement), start, end});
  return {};
}

void sort_source_edits(std::vector<SourceEdit>& edits) {
  const auto before = [](const SourceEdit& a, const SourceEdit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  };
  // A pass adds its edits kind by kind (line breaks, replacements, start
  // tags), each kind in text order: the set is a few ascending runs, most
  // often one. Neighbouring runs are merged pairwise, which keeps edits with
  // equal spans in the order they were added; a set of many runs goes to the
  // library's stable sort.
  constexpr size_t kMostRuns = 8;
  std::array<size_t, kMostRuns + 1> bounds{};  // where each run starts, then the end
  size_t runs = 1;
  for (size_t i = 1; i < edits.size(); ++i) {
    if (!before(edits[i], edits[i - 1])) continue;
    if (runs == kMostRuns) {
      std::stable_sort(edits.begin(), edits.end(), before);
      return;
    }
    bounds[runs++] = i;
  }
  bounds[runs] = edits.size();
  while (runs > 1) {
    size_t merged = 0;
    for (size_t r = 0; r < runs; r += 2) {
      if (r + 1 < runs) {
        std::inplace_merge(edits.begin() + bounds[r], edits.begin() + bounds[r + 1], edits.begin() + bounds[r + 2],
                           before);
      }
      bounds[merged++] = bounds[r];
    }
    bounds[merged] = edits.size();
    runs = merged;
  }
}

std::expected<void, TemplateFormatFailure> check_source_edits(std::string_view text,
                                                              std::span<const SourceEdit> edits,
                                                              std::span<const ProtectedRange> ranges) {
  uint64_t previous_end = 0;
  for (const SourceEdit& edit : edits) {
    if (!valid_span(text, edit.start, edit.end)) return span_failure(edit.start, edit.end, std::string(kOffBoundaries));
    if (edit.start < previous_end)
      return std::unexpected(TemplateFormatFailure::invariant("formatter produced overlapping source edits"));
    if (touches_protected_range(ranges, edit.start, edit.end))
      return std::unexpected(
          TemplateFormatFailure::invariant("formatter edit intersects a protected suppression range"));
    previous_end = edit.end;
  }
  return {};
}

uint64_t edited_size_bound(std::string_view text, std::span<const SourceEdit> edits) {
  uint64_t size = text.size();
  for (const SourceEdit& edit : edits) {
    const uint64_t span = edit.end >= edit.start ? edit.end - edit.start : 0;
    if (edit.replacement.size() > span) size += edit.replacement.size() - span;
  }
  return size;
}

std::expected<void, TemplateFormatFailure> apply_source_edits(std::string_view text,
                                                              std::span<const SourceEdit> edits, std::string& out) {
  out.clear();
  out.reserve(edited_size_bound(text, edits));
  uint64_t cursor = 0;
  for (const SourceEdit& edit : edits) {
    if (edit.start < cursor || edit.end < edit.start || !is_char_boundary(text, cursor) ||
        !is_char_boundary(text, edit.start) || !is_char_boundary(text, edit.end))
      return span_failure(edit.start, edit.end, "formatter edit does not fall on UTF-8 source boundaries");
    out.append(text, cursor, edit.start - cursor);
    out.append(edit.replacement);
    cursor = edit.end;
  }
  if (!is_char_boundary(text, cursor))
    return span_failure(cursor, cursor, "formatter edit cursor does not fall on a UTF-8 source boundary");
  out.append(text, cursor);
  return {};
}

std::expected<std::string, TemplateFormatFailure> apply_source_edits(std::string_view text,
                                                                     std::span<const SourceEdit> edits) {
  std::string out;
  if (auto applied = apply_source_edits(text, edits, out); !applied) return std::unexpected(std::move(applied.error()));
  return out;
}

}  // namespace tolvo::template_formatter
