// parse_datetime_json and parse_datetime_segments_json: the date half is
// read and graded first, and its issue wins over the time's.
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/temporal_grading.h"
#include "tolvo_i18n/format/temporal_inspection.h"

namespace tolvo::i18n {
namespace {

// Of the profile's settings only the length is handed on, so the zone style of a date-time profile
// plays no part in reading input.
std::expected<std::shared_ptr<const TemporalInspection>, I18nError> datetime_inspection(
    std::string_view locale, std::string_view profile, const DateTimeProfile& found) {
  return temporal_inspection(TemporalPattern::kDateTime, locale, profile, found.length);
}

// Turns an input issue into a finished result text rather than an I18nError: the state comes from
// the issue's grade, the date and time stay empty, and the issue's code is kept.
std::string issue_result(const InputIssue& issue) {
  return write_datetime_result(state_of(issue.grade), std::nullopt, {}, issue.code);
}

// Resolves both halves; the date's state wins.
std::string resolve_and_grade(const TemporalFieldMap& map, const DateTimeProfile& found,
                              const TemporalInspection& inspection) {
  // Both found.input and inspection.calendar are dereferenced without a check, so a caller must
  // pass a profile that has input settings and an inspection that has a calendar.
  const auto date = resolve_date_fields(map, found.input->two_digit_year_start, *inspection.calendar);
  const auto time = resolve_time_fields(map);
  // When both halves fail, the date's state and code are written and the time's are dropped. A
  // valid date beside a failing time is not written either, so a result never carries half a
  // value.
  if (date.state != ParseState::kValid) return write_datetime_result(date.state, std::nullopt, {}, date.code);
  if (time.state != ParseState::kValid) return write_datetime_result(time.state, std::nullopt, {}, time.code);
  return write_datetime_result(ParseState::kValid, date.value, time.value, std::nullopt);
}

}  // namespace

// The lookup result goes in unopened, so an unknown profile name and a profile of another input
// mode both come back through this one call.
std::expected<const DateTimeProfile*, I18nError> check_datetime_input_mode(const FormatRegistrySpec& registry,
                                                                           std::string_view name,
                                                                           TemporalInputMode wanted) {
  return check_input_mode(lookup_datetime_profile(registry, name), "datetime", name, wanted,
                          "I18N_DATETIME_INPUT_MODE", "I18N_TEMPORAL_INPUT_MODE");
}

// Errors come in a fixed order: profile and mode, then the inspection for the locale, then the
// text itself. Input that cannot be read is not an error here but a result text with its own state
// and code.
std::expected<std::string, I18nError> parse_datetime_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                          std::string_view profile, std::string_view input) {
  auto found = check_datetime_input_mode(registry, profile, TemporalInputMode::kStrictText);
  if (!found) return std::unexpected(std::move(found.error()));
  auto inspection = datetime_inspection(locale, profile, **found);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  return grade_datetime_text(**inspection, **found, profile, input);
}

// Works on an inspection already obtained, so it does no lookup and leaves the input mode to the
// caller.
std::expected<std::string, I18nError> grade_datetime_text(const TemporalInspection& data,
                                                          const DateTimeProfile& found, std::string_view profile,
                                                          std::string_view input) {
  // Checked before the input is looked at, so a pattern lacking one of these five fields is an
  // error whatever was typed. Seconds and the day period are not in the list, so a pattern may
  // omit them.
  if (auto required = require_temporal_fields(data.parts.kinds,
                                              {TemporalFieldKind::kYear, TemporalFieldKind::kMonth,
                                               TemporalFieldKind::kDay, TemporalFieldKind::kHour,
                                               TemporalFieldKind::kMinute},
                                              profile);
      !required) {
    return std::unexpected(std::move(required.error()));
  }
  const TemporalReading reading = scan_temporal_text(input, data.parts, data.digits);
  // The issue must be ruled out first, as std::get on the next line would throw if the reading
  // held one.
  if (const auto* issue = std::get_if<InputIssue>(&reading)) return issue_result(*issue);
  return resolve_and_grade(std::get<TemporalFieldMap>(reading), found, data);
}

std::expected<std::string, I18nError> parse_datetime_segments_json(
    const FormatRegistrySpec& registry, std::string_view locale, std::string_view profile, std::string_view year,
    std::string_view month, std::string_view day, std::string_view hour, std::string_view minute,
    std::optional<std::string_view> second, std::optional<std::string_view> day_period) {
  auto found = check_datetime_input_mode(registry, profile, TemporalInputMode::kSegments);
  if (!found) return std::unexpected(std::move(found.error()));
  auto inspection = datetime_inspection(locale, profile, **found);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  return grade_datetime_segments(**inspection, **found, year, month, day, hour, minute, second, day_period);
}

// Returns a plain string because each outcome, issues included, is written as a result text.
std::string grade_datetime_segments(const TemporalInspection& data, const DateTimeProfile& found,
                                    std::string_view year, std::string_view month, std::string_view day,
                                    std::string_view hour, std::string_view minute,
                                    std::optional<std::string_view> second,
                                    std::optional<std::string_view> day_period) {
  // Both halves are checked before either is judged, but the date's issue is tested first, so it
  // is the one returned when both have one.
  const TemporalReading date = check_date_segments(year, month, day, data.parts, data.digits);
  const TemporalReading time = check_time_segments(hour, minute, second, day_period, data.parts, data.digits);
  if (const auto* issue = std::get_if<InputIssue>(&date)) return issue_result(*issue);
  if (const auto* issue = std::get_if<InputIssue>(&time)) return issue_result(*issue);
  TemporalFieldMap map = std::get<TemporalFieldMap>(date);
  // Joins the time fields to a copy of the date fields, giving resolve_and_grade one map, as the
  // text path does.
  map.merge(std::get<TemporalFieldMap>(time));
  return resolve_and_grade(map, found, data);
}

}  // namespace tolvo::i18n
