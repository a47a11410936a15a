// The language identifier of a Fluent bundle.
#include "tolvo_i18n/compiler/bundle_language.h"

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

// Parses strictly, then compares the extensions with an empty set: "de-DE-u-nu-latn" parses but is
// refused with the text for an invalid subtag, while "de-DE" is written back as an identifier.
std::expected<std::string, std::string> bundle_language_identifier(std::string_view text) {
  auto locale = parse_locale_strict(text);
  if (!locale) return std::unexpected("Parser error: " + std::string(describe(locale.error())));
  if (locale->extensions != LocaleExtensions{}) {
    return std::unexpected("Parser error: " + std::string(describe(LocaleParseError::kInvalidSubtag)));
  }
  return write_language_identifier(*locale);
}

}  // namespace tolvo::i18n
