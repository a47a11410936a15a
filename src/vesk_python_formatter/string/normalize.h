// String normalisation: which quote a string, bytes, f-string or t-string
// part is written with, the census of quotes in its text that decides it, the
// hazards that make an f-string or t-string keep its quotes, the body rewrite
// that keeps the string's value under the new quotes, and the writer of a
// normalised part.
//
// Flags are the 16-bit `TokenFlags` form of a part's flags
// (`string_part_flags`). Changing a part's quote sets or clears
// `DOUBLE_QUOTES` and nothing else. Nothing here fails: the writer passes on
// the buffer's result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_formatter/context.h"

namespace vesk {

/// A quote character: U+0027 or U+0022.
enum class Quote : uint8_t { Single = 0, Double = 1 };

constexpr Quote other_quote(Quote quote) { return quote == Quote::Single ? Quote::Double : Quote::Single; }
constexpr char quote_char(Quote quote) { return quote == Quote::Single ? '\'' : '"'; }
constexpr Quote quote_of(TokenFlags flags) {
  return flags.intersects(TokenFlags::DOUBLE_QUOTES) ? Quote::Double : Quote::Single;
}
constexpr TokenFlags with_quote(TokenFlags flags, Quote quote) {
  return TokenFlags{static_cast<uint16_t>(quote == Quote::Double ? flags.bits | TokenFlags::DOUBLE_QUOTES
                                                                 : flags.bits & ~TokenFlags::DOUBLE_QUOTES)};
}
constexpr bool is_raw(TokenFlags flags) { return flags.intersects(TokenFlags::RAW_STRING); }
constexpr bool is_triple_quoted(TokenFlags flags) { return flags.intersects(TokenFlags::TRIPLE_QUOTED_STRING); }

/// A text that is either the input itself (nothing changed) or a new string.
struct RewrittenText {
  std::string_view borrowed;
  std::string owned;
  bool changed = false;
  std::string_view text() const { return changed ? std::string_view(owned) : borrowed; }
};

/// What a part's text says about the quotes it may be written with.
struct QuoteCensus {
  enum class Kind : uint8_t {
    Raw = 0,      // `holds`: a preferred quote the raw rules forbid
    Triple = 1,   // `holds`: a run of preferred quotes that clashes with the closing quotes
    Counted = 2,  // the quotes of the text, escaped or not
  };
  Kind kind = Kind::Counted;
  bool holds = false;
  uint32_t single_count = 0;
  uint32_t double_count = 0;
  Quote source_quote = Quote::Double;  // the quote of the flags it was taken under
};

/// The quote `census` selects for `preferred`: for raw and triple censuses
/// the source quote when the flag is set, else `preferred`; for counted ones
/// the quote that occurs less often, `preferred` on a tie.
Quote select_quote(const QuoteCensus& census, Quote preferred);

/// `first` and `second` merged (flags or-ed, counts added; `first`'s source
/// quote); none when their kinds differ.
std::optional<QuoteCensus> merge_census(const QuoteCensus& first, const QuoteCensus& second);

/// The census of `text` (a part's content or a literal element's text) under
/// `flags` for the preferred quote.
QuoteCensus census_of_text(std::string_view text, TokenFlags flags, Quote preferred);

/// The census of a whole part: its content for a string or bytes part; for an
/// f-string or t-string part, its literal elements and those of format specs
/// of fields without debug text.
QuoteCensus census_of_part(StringLikePart part, const PythonFormatContext& context, Quote preferred);

/// `census` with the censuses of the literal text of `elements` merged in
/// (format specs of fields without debug text included). Stops with "Merge to
/// succeed because all parts have the same flags" if two kinds differ, which
/// censuses taken under one set of flags never do.
QuoteCensus fold_census_over_elements(QuoteCensus census, std::span<const InterpolatedStringElement> elements,
                                      TokenFlags flags, const PythonFormatContext& context, Quote preferred);

/// The quote style `part` is written with: `style` (none: the configured
/// one) adjusted for replacement fields, the target version, the hazards of
/// f-strings and t-strings and triple quotes.
PreferredQuoteStyle preferred_quote_for_part(const PythonFormatContext& context,
                                             std::optional<PreferredQuoteStyle> style, StringLikePart part);

/// Whether `text` holds the other quote of `flags` where it would end the
/// string: three in a row for triple-quoted flags; for raw flags any; else
/// any not escaped by an odd run of backslashes.
bool holds_other_quote(std::string_view text, TokenFlags flags);

/// Whether a literal of the format spec `spec` inside a field with debug text
/// (`in_debug`, or a field of that format spec with its own debug text) holds
/// the other quote of `flags`.
bool format_spec_quote_hazard(const InterpolatedStringFormatSpec& spec, TokenFlags flags,
                              const PythonFormatContext& context, bool in_debug);

/// Whether a replacement field of `part` with debug text holds the other
/// quote of the part's flags in its source text.
bool debug_text_quote_hazard(const FString& part, const PythonFormatContext& context);

/// Whether an expression inside the replacement fields of `part` is a
/// triple-quoted string whose text holds its own quote character.
bool nested_triple_quote_hazard(const FString& part, const PythonFormatContext& context);

/// `text` rewritten from `start` (a character boundary) so that it means the
/// same between the quotes of `flags`: the new quote escaped and escapes of
/// the other removed (not in raw or triple-quoted flags), hexadecimal and
/// named escapes in one case (named ones not for bytes), carriage returns
/// turned into line feeds, and with `escape_braces` every brace doubled.
/// Borrows `text` when nothing changes.
RewrittenText rewrite_string_body(std::string_view text, size_t start, TokenFlags flags, bool escape_braces);

/// The quotes chosen for one part.
struct QuoteChoice {
  bool has_special = false;    // the content holds a quote, a backslash or a carriage return
  uint32_t first_special = 0;  // the offset of the first such byte in the content (when found)
  TokenFlags flags;            // the part's flags with the chosen quote
};

/// Chooses the quote of `part` under `style` (none: the configured one).
QuoteChoice choose_part_quotes(const PythonFormatContext& context, std::optional<PreferredQuoteStyle> style,
                               StringLikePart part);

/// A string or bytes part ready to be written.
struct NormalizedPart {
  RewrittenText text;  // borrows the content when unchanged
  TextRange content_range;
  TokenFlags flags;
};

/// Normalises a string or bytes part under `style` (none: the configured one).
NormalizedPart normalize_string_part(const PythonFormatContext& context, std::optional<PreferredQuoteStyle> style,
                                     StringLikePart part);

/// The prefix of `flags`: the raw letter in its case first, the kind letter
/// in lower case, never `u`.
std::string_view string_prefix_text(TokenFlags flags);

/// The opening and closing quotes of `flags`.
std::string_view quote_text(TokenFlags flags);

/// Writes the prefix, the quotes and the body (a source slice when borrowed).
FormatResult write_normalized_part(PyFormatter& f, const NormalizedPart& part);

/// Writes `text` (the source text of `range` when `changed` is false) with
/// its width: a source slice of `range`, or a copy of the new text.
FormatResult write_text_or_slice(PyFormatter& f, const RewrittenText& text, TextRange range);

/// One piece of text of a joined implicit concatenation.
struct JoinedPartText {
  TextRange range;               // a string or bytes part's content, or a literal element
  TokenFlags joined_flags;       // the flags of the joined literal
  bool from_interpolated = false;  // a literal element of an f-/t-string part (braces already doubled)
  bool trim_start = false;       // strip leading white space (docstring position)
  bool trim_end = false;         // strip trailing white space and add the guard space (docstring position)
};

/// Writes the text of `part` rewritten for the joined flags (braces of plain
/// parts doubled in f-/t-strings), trimmed as asked; nothing when empty.
FormatResult write_joined_part_text(PyFormatter& f, const JoinedPartText& part);

/// Whether a space must separate `text` from the closing quotes of `flags`:
/// it ends in an odd run of backslashes, or (triple-quoted) in an unescaped
/// quote of the flags.
bool needs_guard_space(TokenFlags flags, std::string_view text);

}  // namespace vesk
