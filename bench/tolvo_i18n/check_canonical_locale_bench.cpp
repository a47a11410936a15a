// check_canonical_locale over the tags of ICU's available locales, against
// ICU's own tag round trip (forLanguageTag, canonicalize, toLanguageTag and
// a comparison) on the same texts. For the record: the check runs a few
// times per compile.
#include <benchmark/benchmark.h>
#include <unicode/locid.h>

#include <string>
#include <vector>

#include "tolvo_i18n/compiler/check_canonical_locale.h"

namespace {

const std::vector<std::string>& available_tags() {
  static const std::vector<std::string> tags = [] {
    std::vector<std::string> out;
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      out.push_back(available[i].toLanguageTag<std::string>(status));
    }
    return out;
  }();
  return tags;
}

void BM_CheckCanonicalLocale(benchmark::State& state) {
  const std::vector<std::string>& tags = available_tags();
  for (auto _ : state) {
    for (const std::string& tag : tags) {
      auto result = tolvo::i18n::check_canonical_locale(tag, "active_locales");
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tags.size()));
}
BENCHMARK(BM_CheckCanonicalLocale);

void BM_IcuTagRoundTrip(benchmark::State& state) {
  const std::vector<std::string>& tags = available_tags();
  for (auto _ : state) {
    for (const std::string& tag : tags) {
      UErrorCode status = U_ZERO_ERROR;
      icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
      locale.canonicalize(status);
      std::string canonical = locale.toLanguageTag<std::string>(status);
      benchmark::DoNotOptimize(canonical == tag);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tags.size()));
}
BENCHMARK(BM_IcuTagRoundTrip);

}  // namespace
