// Grading typed numbers and percentages against a locale's digits,
// separators, grouping, signs and percent affixes. A valid text answers
// with its exact canonical decimal ("1,234.50" -> "1234.50", "12.5%" ->
// "0.125"); everything else with an issue code. Only configuration and
// locale-data problems are errors.
#pragma once

#include <array>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "tolvo_i18n/compiler/browser_parser_artifact.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/format/number_style.h"
#include "tolvo_i18n/format/temporal_input.h"

namespace tolvo::i18n {

/// A graded number: its canonical decimal text, or the first issue.
using NumberReading = std::variant<std::string, InputIssue>;

/// Grades one plain number: signs (the locale's affixes, or a leading
/// ASCII "+" or "-"), one decimal separator, grouping by the locale's sizes
/// (a typed space matches a no-break grouping separator), locale digits
/// only, and positions within -32768..32767.
NumberReading scan_number_input(const NumberParserData& symbols, std::string_view text);

/// As scan_number_input, appending the canonical text to `out`; on an
/// issue `out` holds an unspecified tail past its former size.
std::optional<InputIssue> append_number_input(const NumberParserData& symbols, std::string_view text,
                                              std::string& out);

/// A number that may carry an exponent ("E" or "e", an optional ASCII sign
/// and locale digits, at most 32767), scaled into a plain decimal.
NumberReading scan_scientific_input(const NumberParserData& symbols, std::string_view text);

/// `canonical` (a canonical decimal text) times ten to the `exponent`,
/// every digit kept: "1.5" by 3 is "1500", "15" by -3 is "0.015". None when
/// a non-zero value would leave the positions -32768..32767; a zero value
/// that would leave them is "0" (or "-0").
std::optional<std::string> scale_decimal_text(std::string_view canonical, int32_t exponent);

/// A locale's percent affixes: negative, explicit plus and positive, each
/// without bidi marks, with the locale's number symbols grouped as its
/// percentages are written.
struct PercentParser {
  NumberParserData symbols;
  std::array<PercentPattern, 3> patterns;
};

/// The percent parser of the locale text `locale` (kept per process):
/// "I18N_FORMAT_LOCALE", the failures of number_parser_data,
/// "I18N_FORMAT_DATA" "could not construct percent parser profile ...",
/// "I18N_PERCENT_PARSE_DATA" when a percent text lacks the locale's number.
std::expected<std::shared_ptr<const PercentParser>, I18nError> build_percent_parser(std::string_view locale,
                                                                                    std::string_view profile);

/// Grades a typed percentage into a ratio: with the affix required, the
/// text must carry one of the parser's patterns ("missing_percent_affix",
/// "wrong_percent_affix"); with it omitted, the text is a bare number.
NumberReading grade_percent_input(const PercentParser& parser, PercentAffix affix, std::string_view text);

/// parse_number_json and parse_percent_json: the profile, the locale, the
/// symbols, the grading, and the ParseResult text.
std::expected<std::string, I18nError> parse_number_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                        std::string_view profile, std::string_view input);
std::expected<std::string, I18nError> parse_percent_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                         std::string_view profile, std::string_view input);

/// {"state","value","error"} with the value as a JSON string or null.
std::string write_number_result(NumberReading reading);

/// The browser parser artifact of `locale`: the symbols of every number
/// profile and the percent parser of every percent profile, with its
/// revision.
std::expected<std::string, I18nError> browser_parser_artifact_json(const FormatRegistrySpec& registry,
                                                                   std::string_view formats_revision,
                                                                   std::string_view locale);

}  // namespace tolvo::i18n
