// The locale check shared by the compile driver and the artifact loader.
#include "tolvo_i18n/compiler/check_canonical_locale.h"

#include <string>

#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {

// Judges a tag by a round trip through the parser and the canonical writer; the caller gets no
// corrected text back, only success or an error.
std::expected<void, I18nError> check_canonical_locale(std::string_view value, std::string_view label) {
  auto locale = parse_locale_strict(value);
  if (!locale) {
    std::string message(label);
    message += " contains invalid locale ";
    vesk::append_bounded_quote(message, value);
    message += ": ";
    message += describe(locale.error());
    return std::unexpected(I18nError("I18N_LOCALE_INVALID", std::move(message)));
  }
  // Must come before the writing: "iw" parses, becomes "he" here and so fails the comparison,
  // where otherwise an outdated alias could pass as its own canonical text.
  replace_locale_aliases(locale->id);
  const std::string canonical = write_canonical(*locale);
  // Exact bytes matter because callers such as `add_known_locale` keep the string as given and
  // later compare locales as plain text.
  if (canonical == value) return {};
  std::string message(label);
  message += " must use canonical locale ";
  vesk::append_bounded_quote(message, canonical);
  message += ", got ";
  vesk::append_bounded_quote(message, value);
  return std::unexpected(I18nError("I18N_LOCALE_NONCANONICAL", std::move(message)));
}

}  // namespace tolvo::i18n
