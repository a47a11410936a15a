// The edit set of one formatting pass: byte-span replacements that never
// split a UTF-8 character, never overlap and never touch text a suppression
// comment protects, checked as a whole and applied in one sweep.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/edit_records.h"
#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

/// Replace the bytes [start, end) of the pass's text with `replacement`;
/// `start` equal to `end` inserts.
struct SourceEdit {
  std::string replacement;
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const SourceEdit&, const SourceEdit&) = default;
};

/// Whether the edit [start, end) touches one of `ranges`. An insertion
/// (`start` == `end`) at p touches a range holding p, or ending at p when the
/// range is a "fmt: off" region (`skip` 0); an insertion at the end of a
/// "fmt: skip" target does not. A non-empty span touches a range it shares a
/// byte with. `ranges` must be sorted by start and merged, so that no two
/// overlap or touch (as the pass's inventory leaves them): one binary search.
bool touches_protected_range(std::span<const ProtectedRange> ranges, uint64_t start, uint64_t end);

/// Adds the edit replacing [start, end) of `text` with `replacement` to
/// `edits`, unless it changes nothing or touches a protected range (then
/// nothing is added and nothing fails). A span that runs backwards or lies
/// off character boundaries fails with kind `SourceSpan`, the span as range
/// and "formatter source span is not on UTF-8 boundaries". `ranges` are
/// sorted and merged (see `touches_protected_range`).
std::expected<void, TemplateFormatFailure> push_source_edit(std::string_view text,
                                                            std::span<const ProtectedRange> ranges,
                                                            std::vector<SourceEdit>& edits, uint64_t start,
                                                            uint64_t end, std::string_view replacement);

/// Whether [start, end) lies on character boundaries of `text` and already
/// holds `replacement`: the edit `push_source_edit` would neither add nor
/// fail on. Most edits of a pass over a laid-out text are of this kind, and
/// the test is cheap enough to make before the call.
inline bool holds_replacement(std::string_view text, uint64_t start, uint64_t end, std::string_view replacement) {
  return start <= end && end <= text.size() && end - start == replacement.size() &&
         is_char_boundary(text, start) && is_char_boundary(text, end) &&
         text.substr(start, end - start) == replacement;
}

/// Sorts `edits` by (start, end), keeping the order in which edits with equal
/// spans were added.
void sort_source_edits(std::vector<SourceEdit>& edits);

/// Proves the sorted edit set as a whole: every span on character
/// boundaries of `text` (kind `SourceSpan`), no edit starting before the
/// previous one ends ("formatter produced overlapping source edits") and none
/// touching a protected range ("formatter edit intersects a protected
/// suppression range"), both of kind `Invariant` without a range. Insertions
/// at one offset and edits that meet end to start do not overlap.
std::expected<void, TemplateFormatFailure> check_source_edits(std::string_view text,
                                                              std::span<const SourceEdit> edits,
                                                              std::span<const ProtectedRange> ranges);

/// The length of `text` with `edits` applied, or more: every edit adds what
/// its replacement is longer than its span, and a shrinking edit counts as
/// zero (the size `apply_source_edits` reserves).
uint64_t edited_size_bound(std::string_view text, std::span<const SourceEdit> edits);

/// The new text: `text` with the sorted, checked `edits` applied in one
/// left-to-right copy into an output reserved once. An empty set gives a
/// copy of `text`.
std::expected<std::string, TemplateFormatFailure> apply_source_edits(std::string_view text,
                                                                     std::span<const SourceEdit> edits);

/// The same written into `out`, whose earlier content is dropped and whose
/// room is kept, so that the passes of one run rebuild their texts in the
/// same two buffers. `out` must not hold `text`. On a failure `out` holds
/// what was copied before it.
std::expected<void, TemplateFormatFailure> apply_source_edits(std::string_view text,
                                                              std::span<const SourceEdit> edits, std::string& out);

}  // namespace tolvo::template_formatter
