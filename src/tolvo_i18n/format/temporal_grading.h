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

namespace tolvo::i18n {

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

}  // namespace tolvo::i18n
