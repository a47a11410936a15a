// Fuzz target of the graders of typed numbers, percentages, dates and times.
//
// Input layout: one byte picks the grader, the rest is the typed text (valid
// UTF-8 only, as every text from Python is). Every text grades without a
// stop: a valid number is a canonical decimal that grades to itself again,
// a valid date or time is within its ranges, and every result is a
// well-formed ParseResult.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_input.h"
#include "tolvo_i18n/format/number_input.h"
#include "tolvo_i18n/format/temporal_inspection.h"

namespace {

namespace i18n = tolvo::i18n;
using vesk::fuzzing::require;

// Stops the run when no parser can be built for `locale`, so callers may dereference the result
// without a check.
std::shared_ptr<const i18n::PercentParser> percent_parser(std::string_view locale) {
  auto parser = i18n::build_percent_parser(locale, "p");
  require(parser.has_value());
  return *parser;
}

std::shared_ptr<const i18n::TemporalInspection> inspection(i18n::TemporalPattern pattern, i18n::FormatLength length) {
  auto found = i18n::temporal_inspection(pattern, "en", "p", length);
  require(found.has_value());
  return *found;
}

// Accepts an optional minus, at least one ASCII digit and, if a point follows, at least one digit
// after it: "12" and "-0.5" pass, while ".5", "5.", "+5" and "1e3" fail.
bool is_canonical_decimal(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  // Remembers where the digits must begin, so that an empty text and a lone "-" fail below: for
  // "-", `i` stays at 1, equal to `digits`.
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  if (i == text.size()) return true;
  // Steps past the point only when there is one; for "5." that puts `i` at 2, the text's size, and
  // the missing fraction is refused.
  if (text[i] != '.' || ++i == text.size()) return false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == text.size();
}

// `ascii_symbols` serve the second scan and need not be the symbols the text was graded with: a
// value is canonical in any locale, so a French decimal comma must have become a point by now.
// Readings without a value are only written as JSON.
void check_number(const i18n::NumberReading& reading, const i18n::NumberParserData& ascii_symbols) {
  const std::string json = i18n::write_number_result(reading);
  require(json.starts_with("{\"state\":\""));
  if (const auto* value = std::get_if<std::string>(&reading)) {
    require(is_canonical_decimal(*value));
    const i18n::NumberReading again = i18n::scan_number_input(ascii_symbols, *value);
    require(std::holds_alternative<std::string>(again) && std::get<std::string>(again) == *value);
  }
}

// A reading that holds an issue has no field map, so it leaves before `std::get` could throw.
// `data` supplies the calendar and must not have a null one.
void check_date(const i18n::TemporalReading& reading, const i18n::TemporalInspection& data) {
  if (std::holds_alternative<i18n::InputIssue>(reading)) return;
  const auto date = i18n::resolve_date_fields(std::get<i18n::TemporalFieldMap>(reading), 1950, *data.calendar);
  if (date.state == i18n::ParseState::kValid) {
    require(date.value.year >= 1 && date.value.year <= 9999 && date.value.month >= 1 && date.value.month <= 12 &&
            date.value.day >= 1 && date.value.day <= 31);
  }
  // Outside the check for a valid state on purpose: refused and unfinished dates must give a
  // non-empty result too.
  require(!i18n::write_date_result(date.state, date.value, date.code).empty());
}

void check_time(const i18n::TemporalReading& reading) {
  if (std::holds_alternative<i18n::InputIssue>(reading)) return;
  const auto time = i18n::resolve_time_fields(std::get<i18n::TemporalFieldMap>(reading));
  if (time.state == i18n::ParseState::kValid) {
    require(time.value.hour <= 23 && time.value.minute <= 59 && time.value.second <= 59);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without this, `data[0]` would read past an empty input and `size - 1` would wrap round.
  if (size == 0) return 0;
  const std::string_view text = vesk::fuzzing::as_text(data + 1, size - 1);
  // Covers only the typed text; the byte that picks the grader may have any value.
  if (!vesk::is_valid_utf8(text)) return 0;
  // Static, so they are built once, by the first input that gets this far, and reused by later
  // ones.
  static const auto english = percent_parser("en");
  static const auto arabic = percent_parser("ar");
  static const auto french = percent_parser("fr");
  static const auto short_date = inspection(i18n::TemporalPattern::kDate, i18n::FormatLength::kShort);
  static const auto medium_date = inspection(i18n::TemporalPattern::kDate, i18n::FormatLength::kMedium);
  static const auto short_time = inspection(i18n::TemporalPattern::kTime, i18n::FormatLength::kShort);
  // Refers into the parser that `english` owns; being static, that parser outlives each use here.
  const i18n::NumberParserData& ascii = english->symbols;

  // Byte 23 picks case 3 and byte 255 case 5, so each byte value reaches a grader.
  switch (data[0] % 10) {
    case 0: check_number(i18n::scan_number_input(ascii, text), ascii); break;
    case 1: check_number(i18n::scan_scientific_input(ascii, text), ascii); break;
    case 2: check_number(i18n::scan_number_input(french->symbols, text), ascii); break;
    case 3: check_number(i18n::grade_percent_input(*english, i18n::PercentAffix::kRequired, text), ascii); break;
    case 4: check_number(i18n::grade_percent_input(*arabic, i18n::PercentAffix::kRequired, text), ascii); break;
    case 5: check_number(i18n::grade_percent_input(*english, i18n::PercentAffix::kOmit, text), ascii); break;
    case 6: check_date(i18n::scan_temporal_text(text, short_date->parts, short_date->digits), *short_date); break;
    case 7: check_date(i18n::scan_temporal_text(text, medium_date->parts, medium_date->digits), *medium_date); break;
    case 8: check_time(i18n::scan_temporal_text(text, short_time->parts, short_time->digits)); break;
    // The last segment takes the remainder: 8 bytes are cut into 2, 2 and 4, and a text under 3
    // bytes goes wholly into the last one.
    case 9: {
      // Segments: the text cut in three.
      const size_t third = text.size() / 3;
      check_date(i18n::check_date_segments(text.substr(0, third), text.substr(third, third), text.substr(2 * third),
                                           medium_date->parts, medium_date->digits),
                 *medium_date);
      check_time(i18n::check_time_segments(text.substr(0, third), text.substr(third, third), std::nullopt,
                                           text.substr(2 * third), short_time->parts, short_time->digits));
      break;
    }
  }
  return 0;
}
