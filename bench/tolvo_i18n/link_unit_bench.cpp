// Writing and reading back a link unit of the Fluent language-pack corpus:
// every .ftl file under build/corpus/fluent (or VESK_FLUENT_CORPUS) that
// intake accepts, in one unit, written canonically and read back with the strict reader.
// With TOLVO_LINK_UNIT_DUMP set, the unit's text is also written to that
// file, for bench/link_unit_json.py to time Python's json on it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/link_unit.h"
#include "vesk_support/stop.h"

namespace {

using tolvo::i18n::LinkCatalog;
using tolvo::i18n::LinkUnit;

// The link catalog of one corpus file, or none when intake refuses it (the
// files holding bidi-control characters).
std::optional<LinkCatalog> catalog_of(std::string path, std::string source) {
  tolvo::i18n::CatalogSpec spec;
  spec.path = std::move(path);
  spec.source = std::move(source);
  auto parsed = tolvo::i18n::intake_authored_catalog(spec);
  if (!parsed) return std::nullopt;
  LinkCatalog catalog;
  catalog.path = std::move(spec.path);
  catalog.package = "browser";
  catalog.locale = "en";
  catalog.diagnostic_layout = tolvo::i18n::diagnostic_layout(spec.source);
  catalog.parsed = std::move(*parsed);
  catalog.source_digest = catalog.parsed.digest.hex();
  return catalog;
}

const std::string& unit_text() {
  static const std::string text = [] {
    const char* configured = std::getenv("VESK_FLUENT_CORPUS");
    const std::filesystem::path root = configured != nullptr ? configured : TOLVO_FLUENT_CORPUS;
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".ftl") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    LinkUnit unit;
    unit.compiler_version = "0.1.0";
    unit.packages.push_back({"browser", "en", {}});
    for (const auto& path : paths) {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream source;
      source << file.rdbuf();
      if (auto catalog = catalog_of(path.lexically_relative(root).string(), source.str()))
        unit.catalogs.push_back(std::move(*catalog));
    }
    unit.revision = tolvo::i18n::link_unit_revision(unit.packages, unit.catalogs);
    std::string out;
    tolvo::i18n::write_link_unit_json(unit, out);
    if (const char* dump = std::getenv("TOLVO_LINK_UNIT_DUMP")) std::ofstream(dump, std::ios::binary) << out;
    return out;
  }();
  return text;
}

void BM_LinkUnitWriteAndReadBack(benchmark::State& state) {
  const std::string& text = unit_text();
  if (text.size() < 1000) {
    state.SkipWithError("no Fluent corpus: run scripts/setup --test");
    return;
  }
  auto unit = tolvo::i18n::read_link_unit(text);
  if (!unit) vesk::stop("benchmark unit does not read: " + unit.error().message());
  for (auto _ : state) {
    std::string written;
    tolvo::i18n::write_link_unit_json(*unit, written);
    auto back = tolvo::i18n::read_link_unit(written);
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LinkUnitWriteAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace
