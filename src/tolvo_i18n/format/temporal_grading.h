// The grading methods of dates, times and date-times: each looks the profile
// up and checks its input mode, inspects the locale's pattern, reads the
// input and answers with a ParseResult JSON text. Only configuration and
// locale-data problems are errors; what the user typed never is.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/text_checks.h"

namespace tolvo::i18n {

/// The profile `found` (a lookup's answer) when it declares input mode
/// `wanted`: `missing_code` "<kind> format profile <name> does not declare an
/// input mode" without one, `wrong_code` "<kind> format profile <name> does
/// not declare <wanted> input" for the other mode.
template <class Profile>
std::expected<const Profile*, I18nError> check_input_mode(std::expected<const Profile*, I18nError> found,
                                                          std::string_view kind, std::string_view name,
                                                          TemporalInputMode wanted, const char* missing_code,
                                                          const char* wrong_code) {
  if (!found) return found;
  const Profile& profile = **found;
  const std::string subject = std::string(kind) + " format profile " + quoted_form(name);
  if (!profile.input) return std::unexpected(I18nError(missing_code, subject + " does not declare an input mode"));
  if (profile.input->mode != wanted) {
    return std::unexpected(
        I18nError(wrong_code, subject + " does not declare " + std::string(enum_text(wanted)) + " input"));
  }
  return found;
}

/// The date profile `name` when it declares input mode `wanted`:
/// "I18N_FORMAT_PROFILE_UNKNOWN", or "I18N_DATE_INPUT_MODE" "date format
/// profile <name> does not declare an input mode" / "... does not declare
/// <wanted> input".
std::expected<const DateProfile*, I18nError> check_date_input_mode(const FormatRegistrySpec& registry,
                                                                   std::string_view name, TemporalInputMode wanted);

/// One typed date in the locale's date pattern ("strict_text" profiles).
std::expected<std::string, I18nError> parse_date_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                      std::string_view profile, std::string_view input);
/// Year, month and day typed into three inputs ("segments" profiles).
std::expected<std::string, I18nError> parse_date_segments_json(const FormatRegistrySpec& registry,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view year, std::string_view month,
                                                               std::string_view day);

/// The time profile `name` when it declares input mode `wanted`:
/// "I18N_TIME_INPUT_MODE" without a mode, "I18N_TEMPORAL_INPUT_MODE" "time
/// format profile <name> does not declare <wanted> input" for the other.
std::expected<const TimeProfile*, I18nError> check_time_input_mode(const FormatRegistrySpec& registry,
                                                                   std::string_view name, TemporalInputMode wanted);

/// One typed time in the locale's time pattern ("strict_text" profiles).
std::expected<std::string, I18nError> parse_time_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                      std::string_view profile, std::string_view input);
/// Hour, minute, second and day period typed into separate inputs.
std::expected<std::string, I18nError> parse_time_segments_json(const FormatRegistrySpec& registry,
                                                               std::string_view locale, std::string_view profile,
                                                               std::string_view hour, std::string_view minute,
                                                               std::optional<std::string_view> second,
                                                               std::optional<std::string_view> day_period);

/// The date-time profile `name` when it declares input mode `wanted`:
/// "I18N_DATETIME_INPUT_MODE" without a mode, "I18N_TEMPORAL_INPUT_MODE"
/// for the other.
std::expected<const DateTimeProfile*, I18nError> check_datetime_input_mode(const FormatRegistrySpec& registry,
                                                                           std::string_view name,
                                                                           TemporalInputMode wanted);

/// One typed date and time in the locale's date-time pattern.
std::expected<std::string, I18nError> parse_datetime_json(const FormatRegistrySpec& registry, std::string_view locale,
                                                          std::string_view profile, std::string_view input);
/// The seven fields of a date-time typed into separate inputs.
std::expected<std::string, I18nError> parse_datetime_segments_json(
    const FormatRegistrySpec& registry, std::string_view locale, std::string_view profile, std::string_view year,
    std::string_view month, std::string_view day, std::string_view hour, std::string_view minute,
    std::optional<std::string_view> second, std::optional<std::string_view> day_period);

}  // namespace tolvo::i18n
