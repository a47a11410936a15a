// The language identifier of a Fluent bundle, read from a locale text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolvo::i18n {

/// The BCP 47 language identifier (language, script, region, variants) of
/// `text` for a Fluent bundle. A text the strict locale parser refuses gives
/// "Parser error: " and its reason ("Parser error: Invalid subtag"); a
/// valid locale that carries any extension gives "Parser error: Invalid
/// subtag", since a bundle names a language only.
std::expected<std::string, std::string> bundle_language_identifier(std::string_view text);

}  // namespace tolvo::i18n
