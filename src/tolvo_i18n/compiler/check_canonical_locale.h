// The locale check shared by the compile driver and the artifact loader.
#pragma once

#include <expected>
#include <string_view>

#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// Checks that `value` is one canonical Unicode locale identifier: it must
/// parse strictly and equal, byte for byte, its canonical text after CLDR
/// alias replacement (the text `canonicalize_locale` gives). `label` names
/// where the locale comes from and starts both messages. Fails with
/// "I18N_LOCALE_INVALID" ("<label> contains invalid locale <value>:
/// <reason>", the empty text included) or "I18N_LOCALE_NONCANONICAL"
/// ("<label> must use canonical locale <canonical>, got <value>"); both
/// errors carry only code and message.
std::expected<void, I18nError> check_canonical_locale(std::string_view value, std::string_view label);

}  // namespace tolvo::i18n
