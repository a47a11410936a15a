// parse_time_json and parse_time_segments_json.
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/temporal_grading.h"
#include "tolvo_i18n/format/temporal_inspection.h"

namespace tolvo::i18n {
namespace {

// A time result never reports "ambiguous": every issue that is not
// incomplete is invalid.
std::string time_result(const TemporalReading& reading) {
  // The issue case is handled first, so the std::get further down runs only on a reading that
  // holds no issue. The issue's code is passed on in both states, and no time value is written.
  if (const auto* issue = std::get_if<InputIssue>(&reading)) {
    const ParseState state = issue->grade == IssueGrade::kIncomplete ? ParseState::kIncomplete : ParseState::kInvalid;
    return write_time_result(state, std::nullopt, issue->code);
  }
  // Fields that scanned well can still fail to form a time. The resolver's own state and code then
  // go out unchanged, without a value.
  const auto resolved = resolve_time_fields(std::get<TemporalFieldMap>(reading));
  if (resolved.state != ParseState::kValid) return write_time_result(resolved.state, std::nullopt, resolved.code);
  return write_time_result(ParseState::kValid, resolved.value, std::nullopt);
}

}  // namespace

// Hands the lookup result straight to check_input_mode, so an unknown profile and a wrong mode
// come back through the same error path. Both parsers call this before they inspect the locale,
// which puts profile errors ahead of locale errors.
std::expected<const TimeProfile*, I18nError> check_time_input_mode(const FormatRegistrySpec& registry,
                                                                   std::string_view name, TemporalInputMode wanted) {
  return check_input_mode(lookup_time_profile(registry, name), "time", name, wanted, "I18N_TIME_INPUT_MODE",
                          "I18N_TEMPORAL_INPUT_MODE");
}

// Errors are kept for problems with the profile, mode, locale or pattern. Text that cannot be read
// as a time is still a successful call, whose JSON carries the state and code.
std::expected<std::string, I18nError> parse_time_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                      std::string_view profile, std::string_view input) {
  auto found = check_time_input_mode(registry, profile, TemporalInputMode::kStrictText);
  if (!found) return std::unexpected(std::move(found.error()));
  // Only the length of the profile reaches the inspection; its name serves the messages. The
  // shared pointer stays in this scope, so the data outlives the grading call that borrows it.
  auto inspection = temporal_inspection(TemporalPattern::kTime, locale, profile, (*found)->length);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  return grade_time_text(**inspection, profile, input);
}

std::expected<std::string, I18nError> grade_time_text(const TemporalInspection& data, std::string_view profile,
                                                      std::string_view input) {
  // This looks at the fields of the locale's pattern, not at the input, so the error comes before
  // any scanning and is the same for every text. Seconds and day period are not required.
  if (!data.parts.has(TemporalFieldKind::kHour) || !data.parts.has(TemporalFieldKind::kMinute)) {
    return std::unexpected(I18nError("I18N_TIME_INPUT_UNSUPPORTED", "time profile " + quoted_form(profile) +
                                                                        " did not resolve hour and minute fields"));
  }
  return time_result(scan_temporal_text(input, data.parts, data.digits));
}

std::expected<std::string, I18nError> parse_time_segments_json(const FormatRegistrySpec& registry,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view hour, std::string_view minute,
                                                               std::optional<std::string_view> second,
                                                               std::optional<std::string_view> day_period) {
  // Same order as parse_time_json, but the profile is checked against segment mode.
  auto found = check_time_input_mode(registry, profile, TemporalInputMode::kSegments);
  if (!found) return std::unexpected(std::move(found.error()));
  auto inspection = temporal_inspection(TemporalPattern::kTime, locale, profile, (*found)->length);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  return grade_time_segments(**inspection, hour, minute, second, day_period);
}

std::string grade_time_segments(const TemporalInspection& data, std::string_view hour, std::string_view minute,
                                std::optional<std::string_view> second, std::optional<std::string_view> day_period) {
  // There is no check for required fields here, so grading cannot fail and returns a plain string.
  // Both input modes meet in time_result and so report in the same form.
  return time_result(check_time_segments(hour, minute, second, day_period, data.parts, data.digits));
}

}  // namespace tolvo::i18n
