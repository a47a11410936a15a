// CLDR alias replacement through ICU's locale canonicalisation.
#include "tolvo_i18n/locale/locale_aliases.h"

#include <unicode/locid.h>

#include <string>
#include <string_view>

#include "tolvo_i18n/locale/icu_answer_cache.h"
#include "tolvo_i18n/locale/icu_locale_name.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/debug_quote.h"

namespace tolvo::i18n {

namespace {

// ICU's canonical fields of the ICU locale `name`. ICU's tag parser checks
// repeated variants pairwise (quadratic in their number), so the identifier
// goes in through its ICU name instead.
LanguageId ask_canonical_fields(const std::string& name) {
  icu::Locale icu_locale = icu::Locale::createFromName(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu_locale.canonicalize(status);
  if (U_FAILURE(status) || icu_locale.isBogus()) vesk::stop("ICU refused to canonicalise a well-formed locale");
  LanguageId fields;
  read_icu_locale_fields(icu_locale, fields);
  return fields;
}

}  // namespace

void replace_locale_aliases(LanguageId& id) {
  static auto* cache = new IcuAnswerCache<LanguageId>();  // never destroyed: usable during exit
  id = cache->get(icu_locale_name(id), ask_canonical_fields);
}

std::expected<LocaleId, std::string> parse_canonical_locale(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("locale must not be empty"));
  auto parsed = parse_locale_strict(text);
  if (!parsed) {
    std::string message = "invalid Unicode locale identifier ";
    vesk::append_bounded_debug_quoted(message, text);
    message += ": ";
    message += describe(parsed.error());
    return std::unexpected(std::move(message));
  }
  replace_locale_aliases(parsed->id);
  return std::move(*parsed);
}

}  // namespace tolvo::i18n
