// CLDR alias replacement of locale identifiers, and the canonical locale of
// the Python functions `canonicalize_locale` and `locale_direction`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

/// Replaces the CLDR aliases of `id` (language, script, region and variant
/// rules, the sign-language and multi-successor region rules included) until
/// none applies, through ICU's canonicalisation. Extensions are not touched:
/// they are not part of `id`. An empty language read back from ICU is "und".
void replace_locale_aliases(LanguageId& id);

/// Parses `text` strictly and replaces the aliases of its language
/// identifier. Fails with the text of the `ValueError` to raise: "locale must
/// not be empty" for the empty text, else `invalid Unicode locale identifier
/// "…": <reason>` with `text` in its quoted form.
std::expected<LocaleId, std::string> parse_canonical_locale(std::string_view text);

}  // namespace tolvo::i18n
