// The writing direction of a locale, from its script or its likely script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

enum class WritingDirection : uint8_t { kLeftToRight, kRightToLeft };

/// "ltr" or "rtl".
std::string_view direction_text(WritingDirection direction);

/// The direction of a four-letter script code in title case ("Arab"), or
/// none for a script in neither of the two lists (Zyyy, Zinh, Brai, a
/// private-use code). Both lists are sorted tables searched by bisection.
std::optional<WritingDirection> script_direction(std::string_view script);

/// The script of `id`, or its likely script in CLDR's likely-subtags data:
/// the own script; else, unless the language is "und", the likely script of
/// language and region, then of the language alone; else the likely script
/// of the region alone ("und" with the region). Empty when none is found.
std::string likely_script(const LanguageId& id);

/// The direction of `id`'s likely script; none when there is no script or
/// the script has no direction.
std::optional<WritingDirection> locale_direction(const LanguageId& id);

}  // namespace tolvo::i18n
