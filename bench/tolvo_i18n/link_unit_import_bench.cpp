// A compile that imports its catalogs from link units against the same
// compile from the authored Fluent sources, with an empty cache each time:
// each language pack of the corpus (build/corpus/fluent, or
// VESK_FLUENT_CORPUS) is one package whose files are catalogs of one layer,
// and the imported request carries one unit per pack. Only the files that
// compile on their own and repeat no id of an earlier file are kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/link_unit_build.h"
#include "vesk_support/stop.h"

namespace {

namespace i18n = tolvo::i18n;

constexpr const char* kPacks[] = {"ar", "de", "fr", "ja"};

struct Requests {
  i18n::CompileRequest authored;
  i18n::CompileRequest imported;
  size_t source_bytes = 0;
};

i18n::CompileRequest base_request() {
  i18n::CompileRequest request;
  request.schema_version = 1;
  for (const char* pack : kPacks) request.active_locales.emplace_back(pack);
  return request;
}

i18n::CompileRequest copy(const i18n::CompileRequest& request) {
  return {request.schema_version, request.active_locales, request.fallbacks, request.packages,
          i18n::clone_catalog_specs(request.catalogs), request.link_units, i18n::clone_format_registry(request.formats)};
}

bool compiles(const i18n::CompileRequest& request) {
  i18n::CompilerState state;
  return i18n::compile_catalog_graph(state, copy(request)).has_value();
}

// The catalogs of one pack that compile on their own and define no id that
// an earlier kept catalog defines, all in the layer `layer`.
std::vector<i18n::CatalogSpec> pack_catalogs(const std::filesystem::path& root, const std::string& pack,
                                             const std::string& layer) {
  std::set<std::string, std::less<>> ids;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / pack))
    if (entry.path().extension() == ".ftl") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<i18n::CatalogSpec> kept;
  for (const auto& path : paths) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream source;
    source << file.rdbuf();
    i18n::CatalogSpec spec;
    spec.path = pack + "/" + path.lexically_relative(root / pack).string();
    spec.package = pack;
    spec.layer = layer;
    spec.locale = pack;
    spec.source = source.str();
    spec.missing_param_type = i18n::MissingParamType::kIgnore;
    i18n::CompileRequest alone = base_request();
    alone.packages.push_back({pack, pack, {}});
    alone.catalogs.push_back(i18n::clone_catalog_specs({spec})[0]);
    if (!compiles(alone)) continue;
    auto parsed = i18n::intake_authored_catalog(spec);
    if (!parsed) continue;
    std::vector<std::string> defined;
    for (const auto& [id, message] : parsed->messages) defined.emplace_back(id);
    for (const auto& [id, term] : parsed->terms) defined.push_back("-" + std::string(id));
    if (std::any_of(defined.begin(), defined.end(), [&](const std::string& id) { return ids.contains(id); })) continue;
    ids.insert(defined.begin(), defined.end());
    kept.push_back(std::move(spec));
  }
  return kept;
}

const Requests& requests() {
  static const Requests built = [] {
    Requests out{base_request(), base_request()};
    const char* configured = std::getenv("VESK_FLUENT_CORPUS");
    const std::filesystem::path root = configured != nullptr ? configured : TOLVO_FLUENT_CORPUS;
    if (!std::filesystem::is_directory(root)) return out;
    for (const char* pack : kPacks) {
      const std::string layer = std::string(pack) + "-unit";
      std::vector<i18n::CatalogSpec> catalogs = pack_catalogs(root, pack, layer);
      i18n::PackageSpec package{pack, pack, {}};
      // The unit is built the way compile_link_unit builds it: compile, then
      // collect from the cache in key order.
      i18n::CompileRequest own = base_request();
      own.packages.push_back(package);
      own.catalogs = i18n::clone_catalog_specs(catalogs);
      i18n::CompilerState state;
      if (!i18n::compile_catalog_graph(state, copy(own))) vesk::stop("benchmark pack does not compile");
      i18n::sort_catalogs_by_key(own.catalogs);
      auto linked = i18n::collect_link_unit_catalogs(state, std::move(own.catalogs));
      if (!linked) vesk::stop("benchmark pack is not cached");
      out.imported.link_units.push_back({i18n::write_link_unit_text({package}, std::move(*linked)), layer, 0});
      for (i18n::CatalogSpec& catalog : catalogs) {
        out.source_bytes += catalog.source.size();
        out.authored.catalogs.push_back(std::move(catalog));
      }
      out.authored.packages.push_back(std::move(package));
    }
    return out;
  }();
  return built;
}

void run(benchmark::State& state, const i18n::CompileRequest& request) {
  if (requests().source_bytes == 0) {
    state.SkipWithError("no Fluent corpus: run scripts/setup --test");
    return;
  }
  if (!compiles(request)) vesk::stop("benchmark request does not compile");
  for (auto _ : state) {
    i18n::CompilerState cache;
    auto result = i18n::compile_catalog_graph(cache, copy(request));
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * requests().source_bytes));
}

void BM_CompileAuthoredPacks(benchmark::State& state) { run(state, requests().authored); }
void BM_CompileImportedPacks(benchmark::State& state) { run(state, requests().imported); }
BENCHMARK(BM_CompileAuthoredPacks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileImportedPacks)->Unit(benchmark::kMillisecond);

}  // namespace
