// parse_date_json and parse_date_segments_json.
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/temporal_grading.h"
#include "tolvo_i18n/format/temporal_inspection.h"

namespace tolvo::i18n {
namespace {

// The inspection of a date profile's pattern with its required fields.
std::expected<std::shared_ptr<const TemporalInspection>, I18nError> date_inspection(std::string_view locale,
                                                                                     std::string_view profile,
                                                                                     const DateProfile& found) {
  // Gives the caller shared ownership of the inspection, or the first error: from the inspection
  // itself, or from the field requirement below.
  auto inspection = temporal_inspection(TemporalPattern::kDate, locale, profile, found.length);
  if (!inspection) return inspection;
  const auto& kinds = (*inspection)->parts.kinds;
  // A pattern without a year, a month or a day cannot yield a full date, so the profile is refused
  // before any input is looked at.
  if (auto required = require_temporal_fields(
          kinds, {TemporalFieldKind::kYear, TemporalFieldKind::kMonth, TemporalFieldKind::kDay}, profile);
      !required) {
    return std::unexpected(std::move(required.error()));
  }
  return inspection;
}

// Shared last step of both parse functions. A problem with the user's input becomes a written
// result with a state and a code, whereas the unexpected errors of the callers concern the profile
// or the locale.
std::string date_result(const TemporalReading& reading, const DateProfile& found, const TemporalInspection& inspection) {
  if (const auto* issue = std::get_if<InputIssue>(&reading)) {
    return write_date_result(state_of(issue->grade), std::nullopt, issue->code);
  }
  // Fields that read well one by one may still not resolve to a date, so the resolver has its own
  // state and code. The profile's two_digit_year_start and the inspected calendar both feed into
  // it.
  const auto resolved = resolve_date_fields(std::get<TemporalFieldMap>(reading), found.input->two_digit_year_start,
                                            *inspection.calendar);
  // A value is written only for a valid state; otherwise the code takes its place.
  if (resolved.state != ParseState::kValid) return write_date_result(resolved.state, std::nullopt, resolved.code);
  return write_date_result(ParseState::kValid, resolved.value, std::nullopt);
}

}  // namespace

std::expected<const DateProfile*, I18nError> check_date_input_mode(const FormatRegistrySpec& registry,
                                                                   std::string_view name, TemporalInputMode wanted) {
  // The lookup result goes straight into the shared mode check, and the same error code fills both
  // of its code parameters.
  return check_input_mode(lookup_date_profile(registry, name), "date", name, wanted, "I18N_DATE_INPUT_MODE",
                          "I18N_DATE_INPUT_MODE");
}

// The mode is checked first, so a profile meant for segments is refused before its pattern is
// inspected. The text is then scanned against the pattern's parts and digits.
std::expected<std::string, I18nError> parse_date_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                      std::string_view profile, std::string_view input) {
  auto found = check_date_input_mode(registry, profile, TemporalInputMode::kStrictText);
  if (!found) return std::unexpected(std::move(found.error()));
  auto inspection = date_inspection(locale, profile, **found);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  // A reference into the object that `inspection` shares ownership of, so `inspection` must stay
  // alive until the result is written.
  const TemporalInspection& data = **inspection;
  return date_result(scan_temporal_text(input, data.parts, data.digits), **found, data);
}

// Follows the same steps as parse_date_json but requires the segments mode and takes year, month
// and day as separate texts. Both end in date_result, so they resolve and report dates alike.
std::expected<std::string, I18nError> parse_date_segments_json(const FormatRegistrySpec& registry,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view year, std::string_view month,
                                                               std::string_view day) {
  auto found = check_date_input_mode(registry, profile, TemporalInputMode::kSegments);
  if (!found) return std::unexpected(std::move(found.error()));
  auto inspection = date_inspection(locale, profile, **found);
  if (!inspection) return std::unexpected(std::move(inspection.error()));
  const TemporalInspection& data = **inspection;
  return date_result(check_date_segments(year, month, day, data.parts, data.digits), **found, data);
}

}  // namespace tolvo::i18n
