// Formatting exact decimals with number_formatter_for_profile and
// format_currency against ICU's own number formatter, prepared once per
// locale, on the same texts.
#include <benchmark/benchmark.h>
#include <unicode/numberformatter.h>

#include <random>
#include <string>
#include <vector>

#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/format/number_format.h"

namespace {

using namespace tolvo::i18n;

const char* const kLocales[] = {"en", "de", "fr", "es", "ja", "ar", "hi", "de-CH", "en-IN", "ru"};

// A fixed seed and a generator whose sequence the C++ standard defines give the same thousand
// texts on every run, so the three benchmarks work on equal input.
const std::vector<std::string>& values() {
  static const std::vector<std::string> texts = [] {
    std::mt19937 random(59);
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
      std::string text = random() % 3 == 0 ? "-" : "";
      const int integer = 1 + static_cast<int>(random() % 12);
      // The first digit is drawn from 1 to 9, so no text has a leading zero; the integer part is 1
      // to 12 digits long.
      for (int d = 0; d < integer; ++d) text += static_cast<char>('0' + (d == 0 ? 1 + random() % 9 : random() % 10));
      const int fraction = static_cast<int>(random() % 7);
      // The point is written only if a digit follows it. Trailing zeros can occur, as in "12.50".
      if (fraction > 0) text += '.';
      for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + random() % 10);
      out.push_back(text);
    }
    return out;
  }();
  return texts;
}

void BM_FormatNumber(benchmark::State& state) {
  const ProfileMap<NumberProfile> profiles{{"default", NumberProfile{}}};
  for (auto _ : state) {
    for (const char* locale : kLocales) {
      // Locale and profile are passed by name each time, so whatever the call does to look them up
      // is in the measured time.
      for (const std::string& value : values()) benchmark::DoNotOptimize(number_formatter_for_profile(profiles, locale, "default", value));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kLocales) * values().size()));
}
BENCHMARK(BM_FormatNumber);

void BM_FormatCurrency(benchmark::State& state) {
  const ProfileMap<EmptyProfile> profiles{{"default", EmptyProfile{}}};
  for (auto _ : state) {
    for (const char* locale : kLocales) {
      for (const std::string& value : values()) benchmark::DoNotOptimize(format_currency(profiles, locale, "default", value, "EUR"));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kLocales) * values().size()));
}
BENCHMARK(BM_FormatCurrency);

// ICU's formatter built once per locale, showing every written position of
// each value as ours does.
void BM_IcuFormatDecimal(benchmark::State& state) {
  std::vector<icu::number::LocalizedNumberFormatter> formatters;
  for (const char* locale : kLocales) {
    // Each entry of kLocales must parse here, since the result is dereferenced directly.
    formatters.push_back(icu::number::NumberFormatter::withLocale(icu_format_locale(*parse_format_locale(locale))));
  }
  for (auto _ : state) {
    for (const auto& formatter : formatters) {
      for (const std::string& value : values()) {
        // ICU calls do nothing once the status holds a failure, so each value starts with a fresh
        // one.
        UErrorCode status = U_ZERO_ERROR;
        const size_t dot = value.find('.');
        // Digits after the point: "-12.50" has size 6 and its point at 3, giving 2; "-407" has no
        // point and gives 0.
        const int32_t fraction = dot == std::string::npos ? 0 : static_cast<int32_t>(value.size() - dot - 1);
        std::string out;
        // Equal minimum and maximum keep trailing zeros. The call returns a new formatter and
        // leaves the prepared one as it was, so deriving one for each value is part of the
        // measured time.
        formatter.precision(icu::number::Precision::minMaxFraction(fraction, fraction))
            .formatDecimal(icu::StringPiece(value), status)
            .toString(status)
            .toUTF8String(out);
        benchmark::DoNotOptimize(out);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kLocales) * values().size()));
}
BENCHMARK(BM_IcuFormatDecimal);

}  // namespace
