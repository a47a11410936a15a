// Grading typed dates, times and date-times: the result of a grading, the
// fields a locale's formatted sample shows, and the reading of user input
// against them. Everything here is plain text work; the locale data comes
// from temporal_inspection.h.
//
// User input is never an error: every reading answers with a field map or an
// `InputIssue`, whose grade becomes the state of the `ParseResult`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_json/writer.h"

namespace tolvo::i18n {

/// The state of a graded input, written "valid", "incomplete", "invalid" or
/// "ambiguous".
enum class ParseState : uint8_t { kValid, kIncomplete, kInvalid, kAmbiguous };
std::string_view parse_state_text(ParseState state);

/// How bad an issue is: the user may still be typing (incomplete), what is
/// there is wrong (invalid), or it fits more than one value (ambiguous).
enum class IssueGrade : uint8_t { kIncomplete, kInvalid, kAmbiguous };

/// The state a date result takes for an issue of `grade`.
ParseState state_of(IssueGrade grade);

/// The first problem found in user input. `code` is a static lower snake
/// case text ("wrong_date_separator").
struct InputIssue {
  std::string_view code;
  IssueGrade grade;
  bool operator==(const InputIssue&) const = default;
};

constexpr InputIssue incomplete(std::string_view code) { return {code, IssueGrade::kIncomplete}; }
constexpr InputIssue invalid(std::string_view code) { return {code, IssueGrade::kInvalid}; }

/// The fields a temporal pattern can show, in the order of their numbers.
enum class TemporalFieldKind : uint8_t { kYear, kMonth, kDay, kHour, kMinute, kSecond, kDayPeriod };
inline constexpr size_t kTemporalFieldKinds = 7;

/// The ten characters a locale writes for the digits 0 to 9.
using LocaleDigits = std::array<char32_t, 10>;

/// Month texts as a pattern writes them inside a full date, each with the
/// ordinal months (1-based, distinct, in the order first seen) it was
/// written for. Sorted by text, bytewise; texts are distinct and free of
/// the marks U+061C, U+200E and U+200F.
struct MonthNameEntry {
  std::string text;
  std::vector<uint8_t> ordinals;
  bool operator==(const MonthNameEntry&) const = default;
};
using MonthNameTable = std::vector<MonthNameEntry>;

/// At most two day-period texts: the morning sample's first, then the
/// afternoon's when it differs.
struct DayPeriodEntry {
  std::string text;
  bool is_pm = false;
  bool operator==(const DayPeriodEntry&) const = default;
};
using DayPeriodTable = std::vector<DayPeriodEntry>;

/// The fields of a formatted sample in order, with the literal texts around
/// them: literals[i] stands before kinds[i], and literals.back() after the
/// last field (literals.size() == kinds.size() + 1). Literals carry no
/// marks.
struct TemporalParts {
  std::vector<TemporalFieldKind> kinds;
  std::vector<std::string> literals;
  bool numeric_month = true;  // the month is written in digits, or not at all
  MonthNameTable month_names;
  DayPeriodTable day_periods;

  bool has(TemporalFieldKind kind) const;
};

/// The fields read from input: ASCII digits for numbers, the decimal ordinal
/// of a matched month name, "am" or "pm" for a day period. Storing a kind
/// again replaces its text. Holds its texts inline (at most 5 bytes each).
class TemporalFieldMap {
 public:
  void store(TemporalFieldKind kind, std::string_view text);
  /// The text of `kind`, or none.
  std::optional<std::string_view> get(TemporalFieldKind kind) const;
  /// Stores every field of `other` here.
  void merge(const TemporalFieldMap& other);

 private:
  struct Field {
    std::array<char, 5> bytes{};
    uint8_t size = 0;
    bool present = false;
  };
  std::array<Field, kTemporalFieldKinds> fields_{};
};

/// A reading: the map of fields, or the first issue.
using TemporalReading = std::variant<TemporalFieldMap, InputIssue>;

/// Whether `text` holds a bidi embedding, override or isolate control
/// (U+202A to U+202E, U+2066 to U+2069); the marks U+061C, U+200E and
/// U+200F are not counted.
bool has_bidi_control(std::string_view text);

/// `text` without every U+061C, U+200E and U+200F.
std::string strip_bidi_marks(std::string_view text);

/// How `rest` meets the start of `expected`, where a U+0020, U+00A0 or
/// U+202F of `expected` matches any of the three typed in `rest` (people
/// type ordinary spaces where locale data writes no-break ones); every
/// other character compares bytewise.
struct PrefixMatch {
  enum Kind : uint8_t { kFull, kCutShort, kMismatch } kind;
  size_t consumed;  // bytes of `rest` matched (all of `rest` when kCutShort; unspecified on a mismatch)
};
PrefixMatch match_typed_prefix(std::string_view expected, std::string_view rest);

/// Digits read from a field: ASCII digits, their count, and what follows.
struct FieldDigits {
  std::array<char, 5> ascii{};
  uint8_t count = 0;
  std::string_view rest;
  std::string_view text() const { return {ascii.data(), count}; }
};

/// Reads 1 to `max` (2 or 5) locale digits from the start of `text`:
/// "missing_date_field" when it is empty, "foreign_or_invalid_digit" when
/// it does not start with a digit, "date_field_too_long" when a digit
/// follows `max` of them.
std::variant<FieldDigits, InputIssue> read_field_digits(std::string_view text, const LocaleDigits& digits,
                                                        uint32_t max);

/// A matched name: the field text ("11", "pm") and what follows.
struct MatchedName {
  std::array<char, 3> ascii{};
  uint8_t size = 0;
  std::string_view rest;
  std::string_view text() const { return {ascii.data(), size}; }
};

/// The longest month name that starts `text`: "missing_month_name" for an
/// empty text, "unknown_month_name" when none matches,
/// "ambiguous_month_name" when the text stands for several months.
std::variant<MatchedName, InputIssue> match_month_name(const MonthNameTable& table, std::string_view text);
/// The longest day period that starts `text` ("am" or "pm"):
/// "missing_day_period" or "unknown_day_period".
std::variant<MatchedName, InputIssue> match_day_period(const DayPeriodTable& table, std::string_view text);

/// Reads `input` field by field against `parts`: the separators must match
/// ("unfinished_date_separator" when the input ends inside one,
/// "wrong_date_separator" otherwise), and nothing may follow the last
/// literal ("trailing_temporal_input"). Bidi controls are
/// "bidi_control"; marks are ignored.
TemporalReading scan_temporal_text(std::string_view input, const TemporalParts& parts, const LocaleDigits& digits);

/// One typed segment of at most `max` digits and nothing else.
std::variant<FieldDigits, InputIssue> read_digit_segment(std::string_view segment, const LocaleDigits& digits,
                                                         uint32_t max);

/// Year, month (digits, or a name when the pattern writes names) and day
/// typed into three inputs.
TemporalReading check_date_segments(std::string_view year, std::string_view month, std::string_view day,
                                    const TemporalParts& parts, const LocaleDigits& digits);

/// Hour, minute, second and day period typed into separate inputs; the
/// second and day period are checked against what `parts` shows.
TemporalReading check_time_segments(std::string_view hour, std::string_view minute,
                                    std::optional<std::string_view> second,
                                    std::optional<std::string_view> day_period, const TemporalParts& parts,
                                    const LocaleDigits& digits);

/// A proleptic Gregorian date.
struct IsoDate {
  int32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  bool operator==(const IsoDate&) const = default;
};

/// A time of day, hour 0 to 23.
struct TimeOfDay {
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  bool operator==(const TimeOfDay&) const = default;
};

/// The outcome of resolving fields: valid with a value, or a state with the
/// issue code.
template <class Value>
struct Resolved {
  ParseState state = ParseState::kValid;
  Value value{};
  std::string_view code;  // empty when valid
};

/// Builds the date of a calendar's year (as the pattern writes it), ordinal
/// month and day, and gives its ISO date; none when the calendar has no such
/// date. Years outside -9999..9999 never reach it.
class DateCalendar {
 public:
  virtual ~DateCalendar() = default;
  virtual std::optional<IsoDate> to_iso(int32_t year, uint32_t month, uint32_t day) const = 0;
};

/// The proleptic Gregorian calendar, its years shifted by `year_offset`
/// (the calendar's year minus the Gregorian year: 543 for the Buddhist era).
class GregorianDateCalendar final : public DateCalendar {
 public:
  explicit GregorianDateCalendar(int32_t year_offset = 0) : year_offset_(year_offset) {}
  std::optional<IsoDate> to_iso(int32_t year, uint32_t month, uint32_t day) const override;

 private:
  int32_t year_offset_;
};

/// The year, month and day of `map` as an ISO date: two-digit years through
/// `two_digit_year_start`, calendar dates through `calendar`.
Resolved<IsoDate> resolve_date_fields(const TemporalFieldMap& map, std::optional<int32_t> two_digit_year_start,
                                      const DateCalendar& calendar);

/// The hour (after its day period), minute and second of `map`.
Resolved<TimeOfDay> resolve_time_fields(const TemporalFieldMap& map);

/// Appends the member "state".
void write_parse_state(vesk::json::ObjectWriter& object, ParseState state);
/// Appends the member "error": the code as a JSON string, or null.
void write_error_field(vesk::json::ObjectWriter& object, std::optional<std::string_view> code);

/// The ParseResult texts {"state","value","error"} of each value kind; a
/// value is written only when the state is valid.
std::string write_date_result(ParseState state, const std::optional<IsoDate>& date,
                              std::optional<std::string_view> code);
std::string write_time_result(ParseState state, const std::optional<TimeOfDay>& time,
                              std::optional<std::string_view> code);
std::string write_datetime_result(ParseState state, const std::optional<IsoDate>& date, const TimeOfDay& time,
                                  std::optional<std::string_view> code);

/// Days from 1970-01-01 back to a proleptic Gregorian date.
IsoDate civil_from_days(int64_t days);

}  // namespace tolvo::i18n
