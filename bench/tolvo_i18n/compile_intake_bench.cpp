// The compile driver's intake step on a warm cache (every catalog reused:
// its source hashed and compared with the cached digest) against sha256_hex
// of the same sources. The project: 10 locales of 5,000 messages each, with
// parameters, selects, references, terms, attributes and multi-line values,
// one catalog per locale.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tolvo_i18n/compiler/compile_driver.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/stop.h"

namespace {

namespace i18n = tolvo::i18n;

// Must keep "en": project() compares against that text to pick the owner source, and without a
// match no catalog would carry @param lines.
constexpr const char* kLocales[] = {"en", "de", "fr", "es", "it", "pt", "nl", "sv", "pl", "ja"};
// A multiple of 8, so message() gives 625 entries of each of its eight kinds per locale.
constexpr int kMessages = 5000;

// The Fluent entry of message `i`, with its @param lines in the owner
// source.
std::string message(int i, bool owner) {
  const std::string m = "m" + std::to_string(i);
  const std::string number = std::to_string(i);
  // Yields the @param line for the owner source and an empty string otherwise, so the other
  // locales get the same entry without its declaration.
  auto param = [&](const char* line) { return owner ? std::string(line) : std::string(); };
  switch (i % 8) {
    case 0: return m + " = A plain message without arguments, number " + number + "\n";
    case 1: return param("# @param {str} $name - who\n") + m + " = Hello { $name }, welcome to { -brand }\n";
    case 2:
      return param("# @param {int} $count - how many\n") + m +
             " = { $count ->\n    [one] One file\n   *[other] { NUMBER($count, profile: \"count\") } files\n}\n";
    case 3:
      return param("# @param {Decimal} $amount - price\n") + m + " = Total: { NUMBER($amount, profile: \"money\") }\n" +
             "    .title = Price of item " + number + "\n";
    case 4:
      return param("# @param {str} $kind - what\n") + m +
             " = { $kind ->\n    [file] Open the file\n   *[other] Open it\n}\n";
    // Here i % 8 is 5, so i - 5 is a multiple of 8 and the reference lands on a plain message
    // defined earlier: m13 points to m8.
    case 5: return m + " = See also { m" + std::to_string(i - 5) + " }\n";
    case 6: return param("# @param {Slot} $link - the link\n") + m + " = Read the { $link } first\n";
    default: return m + " =\n    A value over\n    three lines " + number + "\n";
  }
}

// Builds the sources from constants and counters alone, so both benchmarks, which call it
// separately, work on identical bytes.
std::vector<i18n::CatalogSpec> project() {
  std::vector<i18n::CatalogSpec> catalogs;
  for (const char* locale : kLocales) {
    // Through string_view the characters are compared; a bare == on two const char* would compare
    // addresses.
    const bool owner = std::string_view(locale) == "en";
    // The term that the case 1 messages refer to as { -brand }, defined once per catalog ahead of
    // the messages.
    std::string source = "-brand = Tolvo\n";
    for (int i = 0; i < kMessages; ++i) source += message(i, owner);
    i18n::CatalogSpec spec;
    spec.path = std::string("app/") + locale + "/main.ftl";
    spec.package = "app";
    spec.layer = "base";
    spec.locale = locale;
    spec.source = std::move(source);
    catalogs.push_back(std::move(spec));
  }
  return catalogs;
}

size_t total_bytes(const std::vector<i18n::CatalogSpec>& catalogs) {
  size_t bytes = 0;
  for (const i18n::CatalogSpec& catalog : catalogs) bytes += catalog.source.size();
  return bytes;
}

// The untimed first call fills the cache from an empty state; the timed calls then pass the same
// catalogs and the same cache, so the sources still match what was stored.
void BM_IntakeWarmCache(benchmark::State& state) {
  const std::vector<i18n::CatalogSpec> catalogs = project();
  i18n::CompilerState cache;
  i18n::CompileStats first;
  if (!i18n::load_authored_catalogs(cache, catalogs, first) || first.parsed_catalogs != catalogs.size())
    vesk::stop("benchmark project does not parse");
  for (auto _ : state) {
    // Fresh counters per iteration, so the check below sees the reuse of this call alone.
    i18n::CompileStats stats;
    auto loaded = i18n::load_authored_catalogs(cache, catalogs, stats);
    // Stops the run on a single miss, since a parsed catalog would make the figure something other
    // than the warm path.
    if (!loaded || stats.reused_catalogs != catalogs.size()) vesk::stop("benchmark cache was not reused");
    benchmark::DoNotOptimize(loaded);
  }
  // Counts source bytes exactly as BM_Sha256OfSources does, so the two rates compare directly and
  // their gap is what intake costs beyond hashing.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes(catalogs)));
}

void BM_Sha256OfSources(benchmark::State& state) {
  const std::vector<i18n::CatalogSpec> catalogs = project();
  for (auto _ : state) {
    for (const i18n::CatalogSpec& catalog : catalogs) benchmark::DoNotOptimize(vesk::sha256_hex(catalog.source));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes(catalogs)));
}

BENCHMARK(BM_IntakeWarmCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256OfSources)->Unit(benchmark::kMillisecond);

}  // namespace
