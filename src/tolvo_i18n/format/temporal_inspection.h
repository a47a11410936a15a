// What grading typed dates, times and date-times needs of a locale: the
// fields, separators, month names and day periods of its formatted samples,
// its digits and its calendar. The pattern is never read as a pattern: a
// sample is formatted into parts, and everything comes from those parts.
//
// Inspections are kept per process (by pattern kind, length and locale
// text), so a grading call after the first only scans and resolves.
#pragma once

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/format_profiles.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/format/temporal_input.h"

namespace tolvo::i18n {

/// Which formatter a grader reads: the date, time or date-time pattern of a
/// profile's length (date-times without a zone).
enum class TemporalPattern : uint8_t { kDate, kTime, kDateTime };

/// One part of a formatted sample: a byte range of the text, its category
/// ("datetime" for fields, "literal" otherwise) and its name ("year",
/// "month", "dayPeriod", "weekday", ...).
struct SamplePart {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string_view category;
  std::string_view name;
};

/// A sample formatted into UTF-8 text and parts, in the formatter's order.
struct FormattedSample {
  std::string text;
  std::vector<SamplePart> parts;
};

/// The UTC instant of an ISO date and time of day: the formatter's input
/// for that moment, whatever its calendar.
double sample_instant(const IsoDate& date, const TimeOfDay& time);

/// `format` of `instant` with the byte ranges of its fields, or
/// "I18N_TEMPORAL_INPUT_DATA" "could not inspect temporal parts".
std::expected<FormattedSample, I18nError> format_to_parts(const icu::SimpleDateFormat& format, double instant);

/// The fields and literals of `sample` (marks removed from the literals),
/// numeric_month from the month field's characters; name tables empty.
/// "I18N_TEMPORAL_INPUT_UNSUPPORTED" for a field that cannot be typed, for
/// no field at all and for two fields without a visible separator;
/// "I18N_TEMPORAL_INPUT_DATA" for overlapping or broken ranges.
std::expected<TemporalParts, I18nError> inspect_temporal_parts(const FormattedSample& sample,
                                                               const LocaleDigits& digits, std::string_view profile);

/// "I18N_TEMPORAL_INPUT_UNSUPPORTED" "temporal profile <profile> did not
/// resolve the required fields" unless every one of `required` (the first
/// five are checked) is among `kinds`.
std::expected<void, I18nError> require_temporal_fields(const std::vector<TemporalFieldKind>& kinds,
                                                       std::initializer_list<TemporalFieldKind> required,
                                                       std::string_view profile);

/// The text (marks removed) of the first part of `sample` with this
/// category and name, or none.
std::optional<std::string> sample_part_text(const FormattedSample& sample, std::string_view category,
                                            std::string_view name);

/// "I18N_DATE_INPUT_CALENDAR" unless dates of the ICU calendar type
/// `calendar_type` can be typed without era or leap-month fields.
std::expected<void, I18nError> check_date_calendar(std::string_view calendar_type, std::string_view profile);

/// The month names of `format` (which must write months as names): the
/// month field of each day of ISO 2024 at `time`, with the day's ordinal
/// month in the formatter's calendar.
std::expected<MonthNameTable, I18nError> build_month_names(const icu::SimpleDateFormat& format,
                                                           const TimeOfDay& time);

/// The day-period texts of `format` at 01:05:09 and 13:05:09 of `day`.
std::expected<DayPeriodTable, I18nError> build_day_periods(const icu::SimpleDateFormat& format, const IsoDate& day);

/// The dates of `calendar` (a formatter's, with its Julian switch moved
/// to the earliest date): our own arithmetic for the Gregorian, ISO and
/// Buddhist calendars, ICU's calendar (not lenient) for the others.
std::unique_ptr<const DateCalendar> date_calendar(const icu::Calendar& calendar);
/// The same through ICU's calendar for every type.
std::unique_ptr<const DateCalendar> icu_date_calendar(const icu::Calendar& calendar);

/// Everything a grader reads of one locale and pattern.
struct TemporalInspection {
  LocaleDigits digits{};
  TemporalParts parts;
  std::unique_ptr<const DateCalendar> calendar;  // dates and date-times only
};

/// The inspection of `pattern` at `length` for the locale text `locale`,
/// kept per process; `kind` names the parser in messages ("date parser")
/// and `profile` the profile. Failures, in this order: "I18N_FORMAT_LOCALE",
/// the digit failures of number_parser_data, "I18N_FORMAT_DATA" when ICU
/// cannot build the formatter, "I18N_DATE_INPUT_CALENDAR" (dates and
/// date-times), then those of inspect_temporal_parts and the name tables.
/// Failures are not kept.
std::expected<std::shared_ptr<const TemporalInspection>, I18nError> temporal_inspection(TemporalPattern pattern,
                                                                                        std::string_view locale,
                                                                                        std::string_view profile,
                                                                                        FormatLength length);

/// The grading of times and date-times once the profile and its
/// inspection are known; the methods of temporal_grading.h end here.
/// Strict text requires hour and minute of a time
/// ("I18N_TIME_INPUT_UNSUPPORTED") and year to minute of a date-time
/// ("I18N_TEMPORAL_INPUT_UNSUPPORTED"); segments read whatever the pattern
/// shows.
std::expected<std::string, I18nError> grade_time_text(const TemporalInspection& data, std::string_view profile,
                                                      std::string_view input);
std::string grade_time_segments(const TemporalInspection& data, std::string_view hour, std::string_view minute,
                                std::optional<std::string_view> second, std::optional<std::string_view> day_period);
std::expected<std::string, I18nError> grade_datetime_text(const TemporalInspection& data,
                                                          const DateTimeProfile& found, std::string_view profile,
                                                          std::string_view input);
std::string grade_datetime_segments(const TemporalInspection& data, const DateTimeProfile& found,
                                    std::string_view year, std::string_view month, std::string_view day,
                                    std::string_view hour, std::string_view minute,
                                    std::optional<std::string_view> second,
                                    std::optional<std::string_view> day_period);

}  // namespace tolvo::i18n
