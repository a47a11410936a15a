// Moving language identifiers in and out of ICU locales.
#pragma once

#include <unicode/locid.h>

#include <string>

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {

/// The ICU locale name of `id` ("sr_Latn_RS_EKAVSK", "en__POSIX"): ICU reads
/// it in linear time and keeps every subtag.
std::string icu_locale_name(const LanguageId& id);

/// Replaces the fields of `id` with those of `locale`, in canonical case:
/// an empty ICU language is "und"; variants are sorted and kept once. Stops
/// when ICU holds a field that is no valid subtag (ICU gives none for a
/// well-formed identifier).
void read_icu_locale_fields(const icu::Locale& locale, LanguageId& id);

}  // namespace tolvo::i18n
