// Date and time patterns of the Gregorian calendar written by our own code
// with a locale's symbols and digits, taken once from ICU's formatter.
#pragma once

#include <unicode/smpdtfmt.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::i18n {

/// The fields of one instant of the proleptic Gregorian calendar in UTC.
struct CivilFields {
  int32_t year = 1970;   // astronomical: 0 is 1 BC
  uint32_t month = 1;    // 1-12
  uint32_t day = 1;      // 1-31
  uint32_t weekday = 4;  // 0 Sunday - 6 Saturday
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
};

/// The fields of `millis` milliseconds from 1970-01-01T00:00:00 UTC.
CivilFields civil_fields(int64_t millis);

/// One pattern of a locale's formatter compiled into literal texts and
/// fields, with the symbols (month, weekday, era and day-period names) and
/// digits the fields need. Knows the Gregorian fields of era, year, month,
/// day, weekday, day period, hour, minute and second, and the specific zone
/// name, which it writes as the text it is given.
class DatePatternWriter {
 public:
  /// The writer of `format`'s pattern, or none when the formatter's calendar
  /// is not the Gregorian one, its digits are not a decimal set, or its
  /// pattern holds a field this writer does not know. The caller proves
  /// the writer against `format` before using it.
  static std::optional<DatePatternWriter> compile(const icu::SimpleDateFormat& format);

  /// Appends the text of `fields` to `out`; a zone field writes `zone`.
  void write(const CivilFields& fields, std::string_view zone, std::string& out) const;

 private:
  // A literal run of literals_, or a field with its pattern letter and
  // length and the symbol table it reads (an index into tables_).
  struct Item {
    char letter = 0;  // 0 for a literal
    uint8_t count = 0;
    uint16_t table = 0;
    uint32_t begin = 0;  // literal: the run in literals_
    uint32_t end = 0;
  };

  void append_number(uint32_t value, uint32_t min_digits, std::string& out) const;

  std::vector<Item> items_;
  std::string literals_;
  std::vector<std::vector<std::string>> tables_;
  std::array<std::string, 10> digits_;
  bool ascii_digits_ = true;
};

}  // namespace tolvo::i18n
