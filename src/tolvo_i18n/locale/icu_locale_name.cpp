// Moving language identifiers in and out of ICU locales.
#include "tolvo_i18n/locale/icu_locale_name.h"

#include <unicode/locid.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "tolvo_i18n/locale/subtag_chars.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {

using locale_chars::is_alnum_run;
using locale_chars::is_alpha_run;
using locale_chars::lower;

// Joins the subtags with underscores. For language "en", no region and variant "posix" it writes
// "en", then "_" with an empty region, then "_POSIX", giving "en__POSIX".
std::string icu_locale_name(const LanguageId& id) {
  std::string name = id.language;
  if (!id.script.empty()) {
    name += '_';
    name += id.script;
  }
  // The region's underscore is written even for an empty region when variants follow; without it
  // the first variant would stand in the region's place.
  if (!id.region.empty() || !id.variants.empty()) {
    name += '_';
    name += id.region;
  }
  for (const std::string& variant : id.variants) {
    name += '_';
    for (char c : variant) name += locale_chars::upper(c);
  }
  return name;
}

void read_icu_locale_fields(const icu::Locale& locale, LanguageId& id) {
  const std::string_view language = locale.getLanguage();
  const std::string_view script = locale.getScript();
  const std::string_view region = locale.getCountry();
  // The views borrow from `locale`, and all three fields are checked before `id` is changed. A
  // language of four letters is refused because that length belongs to scripts.
  const bool valid = (language.empty() || ((language.size() >= 2 && language.size() <= 8 && language.size() != 4) &&
                                           is_alpha_run(language))) &&
                     (script.empty() || (script.size() == 4 && is_alpha_run(script))) &&
                     (region.empty() || ((region.size() == 2 || region.size() == 3) && is_alnum_run(region)));
  if (!valid) vesk::stop("ICU gave a locale field that is no subtag");
  id.language = language.empty() ? std::string("und") : lower(language);
  // Lowering everything and then raising the first letter gives title case, "LATN" to "Latn". The
  // empty check keeps the write off a string without characters.
  id.script = lower(script);
  if (!id.script.empty()) id.script[0] = locale_chars::upper(id.script[0]);
  id.region = std::string(region);
  locale_chars::upper_in_place(id.region);

  id.variants.clear();
  std::string_view variants = locale.getVariant();
  while (!variants.empty()) {
    // Without a further underscore, find returns npos and the minimum turns it into the remaining
    // size. "POSIX_EKAVSK" is cut at 5, then at 6, and the second minimum stops the removal at the
    // end.
    const size_t end = std::min(variants.find('_'), variants.size());
    const std::string_view variant = variants.substr(0, end);
    if (variant.size() < 4 || variant.size() > 8 || !is_alnum_run(variant)) {
      vesk::stop("ICU gave a locale field that is no subtag");
    }
    id.variants.push_back(lower(variant));
    variants.remove_prefix(std::min(end + 1, variants.size()));
  }
  // Sorting must come first, since std::unique drops only neighbouring repeats.
  std::sort(id.variants.begin(), id.variants.end());
  id.variants.erase(std::unique(id.variants.begin(), id.variants.end()), id.variants.end());
}

}  // namespace tolvo::i18n
