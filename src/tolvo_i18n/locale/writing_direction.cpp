// The writing direction of a locale, from its script or its likely script.
#include "tolvo_i18n/locale/writing_direction.h"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "tolvo_i18n/locale/icu_answer_cache.h"
#include "tolvo_i18n/locale/icu_locale_name.h"

namespace tolvo::i18n {
namespace {

// Scripts written right to left, in byte order.
constexpr std::array<std::string_view, 37> kRightToLeft = {
    "Adlm", "Arab", "Armi", "Avst", "Chrs", "Cprt", "Elym", "Gara", "Hatr", "Hebr", "Hung", "Khar", "Lydi",
    "Mand", "Mani", "Mend", "Merc", "Mero", "Narb", "Nbat", "Nkoo", "Orkh", "Ougr", "Palm", "Phli", "Phlp",
    "Phnx", "Prti", "Rohg", "Samr", "Sarb", "Sidt", "Sogd", "Sogo", "Syrc", "Thaa", "Yezi",
};

// Scripts written left to right, in byte order.
constexpr std::array<std::string_view, 140> kLeftToRight = {
    "Aghb", "Ahom", "Armn", "Bali", "Bamu", "Bass", "Batk", "Beng", "Berf", "Bhks", "Bopo", "Brah", "Bugi", "Buhd",
    "Cakm", "Cans", "Cari", "Cham", "Cher", "Copt", "Cpmn", "Cyrl", "Deva", "Diak", "Dogr", "Dsrt", "Dupl", "Egyp",
    "Elba", "Ethi", "Geor", "Glag", "Gong", "Gonm", "Goth", "Gran", "Grek", "Gujr", "Gukh", "Guru", "Hanb", "Hang",
    "Hani", "Hano", "Hans", "Hant", "Hira", "Hluw", "Hmng", "Hmnp", "Ital", "Jamo", "Java", "Jpan", "Kali", "Kana",
    "Kawi", "Khmr", "Khoj", "Kits", "Knda", "Kore", "Krai", "Kthi", "Lana", "Laoo", "Latn", "Lepc", "Limb", "Lina",
    "Linb", "Lisu", "Lyci", "Mahj", "Maka", "Marc", "Medf", "Mlym", "Modi", "Mong", "Mroo", "Mtei", "Mult", "Mymr",
    "Nagm", "Nand", "Newa", "Nshu", "Ogam", "Olck", "Onao", "Orya", "Osge", "Osma", "Pauc", "Perm", "Phag", "Plrd",
    "Rjng", "Runr", "Saur", "Sgnw", "Shaw", "Shrd", "Sidd", "Sind", "Sinh", "Sora", "Soyo", "Sund", "Sunu", "Sylo",
    "Tagb", "Takr", "Tale", "Talu", "Taml", "Tang", "Tavt", "Tayo", "Telu", "Tfng", "Tglg", "Thai", "Tibt", "Tirh",
    "Tnsa", "Todr", "Tols", "Toto", "Tutg", "Ugar", "Vaii", "Vith", "Wara", "Wcho", "Xpeo", "Xsux", "Yiii", "Zanb",
};

static_assert(std::ranges::is_sorted(kRightToLeft) && std::ranges::is_sorted(kLeftToRight));

bool contains(std::span<const std::string_view> sorted, std::string_view script) {
  return std::ranges::binary_search(sorted, script);
}

// The script ICU's likely-subtags data gives for the ICU locale `name` (a
// language and a region only); empty when the data has no entry.
std::string ask_likely_script(const std::string& name) {
  icu::Locale locale = icu::Locale::createFromName(name.c_str());
  UErrorCode status = U_ZERO_ERROR;
  locale.addLikelySubtags(status);
  if (U_FAILURE(status) || locale.isBogus()) return {};
  return locale.getScript();
}

std::string icu_likely_script(const LanguageId& id) {
  static auto* cache = new IcuAnswerCache<std::string>();  // never destroyed: usable during exit
  return cache->get(icu_locale_name(id), ask_likely_script);
}

}  // namespace

std::string_view direction_text(WritingDirection direction) {
  return direction == WritingDirection::kRightToLeft ? "rtl" : "ltr";
}

std::optional<WritingDirection> script_direction(std::string_view script) {
  if (contains(kLeftToRight, script)) return WritingDirection::kLeftToRight;
  if (contains(kRightToLeft, script)) return WritingDirection::kRightToLeft;
  return std::nullopt;
}

std::string likely_script(const LanguageId& id) {
  if (!id.script.empty()) return id.script;
  std::string script;
  if (id.language != "und") {
    if (!id.region.empty()) script = icu_likely_script({id.language, {}, id.region, {}});
    if (script.empty()) script = icu_likely_script({id.language, {}, {}, {}});
  }
  // Bare "und" never asks ICU, whose answer would be the world's default.
  if (script.empty() && !id.region.empty()) script = icu_likely_script({"und", {}, id.region, {}});
  return script;
}

std::optional<WritingDirection> locale_direction(const LanguageId& id) {
  const std::string script = likely_script(id);
  if (script.empty()) return std::nullopt;
  return script_direction(script);
}

}  // namespace tolvo::i18n
