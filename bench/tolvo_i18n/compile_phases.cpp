// Times each step of one compile of a request file: reading the request,
// the catalog graph (intake included), linking, writing the artifact and
// its revision, and loading the written artifact, and freeing everything;
// CPU time, best of N rounds. Then, on their own lines, the graph's reading
// of every message's declarations with and without reading the messages
// ahead, and the building of the manifest index with and without reading its
// slots ahead.
//   python3 bench/i18n_compile.py --write-request /tmp/request.json
//   tolvo_i18n_compile_phases /tmp/request.json [ROUNDS] [keep]
// With "keep" every round's artifact and loaded catalog stay alive to the
// end, as the Python benchmark keeps its catalogs: each round then writes
// and loads into memory never used before, page faults and all, instead of
// memory the round before gave back.
// Prints the times, the allocations and page faults of each step, with
// "keep" the heap each round leaves behind, and the SHA-256 of the artifact
// (the same in every build that writes the same bytes).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <fstream>
#include <malloc.h>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/output_linking.h"
#include "vesk_sha256/sha256.h"

namespace i18n = tolvo::i18n;

// Allocations through operator new, counted per step, and the bytes they
// hold.
static size_t g_allocations = 0;
static size_t g_live_bytes = 0;
void* operator new(size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size)) {
    g_live_bytes += malloc_usable_size(p);
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p != nullptr) g_live_bytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
// CPU time of this thread: on a busy machine, waiting for a core is not
// counted.
struct Clock {
  using time_point = std::chrono::duration<double, std::nano>;
  static time_point now() {
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return time_point(static_cast<double>(spec.tv_sec) * 1e9 + static_cast<double>(spec.tv_nsec));
  }
};

// Page faults of this thread so far (minor ones: memory touched for the
// first time since the allocator took it from the system).
static long faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// Writes a buffer larger than the caches, so that what runs next reads its
// data from memory, as the graph step of a compile does.
static void sweep_caches() {
  static std::vector<char> sweep(size_t{64} << 20);
  static char round = 0;
  std::fill(sweep.begin(), sweep.end(), ++round);
  asm volatile("" : : "r"(sweep.data()) : "memory");
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool keep = argc > 3 && std::string_view(argv[3]) == "keep";
  std::vector<std::pair<std::string, i18n::LoadedCatalog>> kept_catalogs;
  double best[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
  double best_declarations[2] = {1e9, 1e9};
  double best_index[2] = {1e9, 1e9};
  std::string digest;
  for (int r = 0; r < rounds; ++r) {
    const size_t heap_at_start = g_live_bytes;
    auto t0 = Clock::now(); size_t a0 = g_allocations; long f0 = faults();
    auto request = i18n::read_compile_request(text);
    if (!request) return 3;
    auto t1 = Clock::now(); size_t a1 = g_allocations; long f1 = faults();
    i18n::CompilerState state;
    auto built = i18n::build_compile_graph(state, std::move(*request));
    if (!built) { std::fprintf(stderr, "%s\n", built.error().message.c_str()); return 4; }
    auto t2 = Clock::now(); size_t a2 = g_allocations; long f2 = faults();
    // As compile_catalog_artifact runs it: the artifact's head is written
    // inside the link step, before the linker appends the source maps; its
    // time and allocations count as the write step's. The digest takes in
    // the source maps as the linker appends them: that time counts as the
    // link step's.
    i18n::CompileResult& result = built->result;
    std::string artifact;
    i18n::RevisedArtifactWriter writer(artifact);
    Clock::time_point head_time{};
    size_t head_allocations = 0;
    long head_faults = 0;
    auto linked = i18n::link_outputs(built->graph, built->outputs, built->active_locales, result.formats,
                                     [&](i18n::LinkedProject& project, size_t entries) -> std::string& {
                                       auto h0 = Clock::now(); size_t ha0 = g_allocations; long hf0 = faults();
                                       result.artifacts.swap(project.artifacts);
                                       result.manifest = std::move(project.manifest);
                                       writer.write_head(result, 512 * entries);
                                       head_time = Clock::now() - h0;
                                       head_allocations = g_allocations - ha0;
                                       head_faults = faults() - hf0;
                                       return artifact;
                                     },
                                     [&] { writer.source_map_written(); });
    if (!linked) { std::fprintf(stderr, "%s\n", linked.error().message.c_str()); return 5; }
    result.stats.linked_outputs = linked->linked_outputs;
    auto t3 = Clock::now() - head_time; size_t a3 = g_allocations - head_allocations;
    long f3 = faults() - head_faults;
    writer.finish(result);
    auto t4 = Clock::now(); size_t a4 = g_allocations; long f4 = faults();
    auto loaded = i18n::load_written_artifact(std::move(result));
    if (!loaded) { std::fprintf(stderr, "%s\n", loaded.error().message.c_str()); return 6; }
    auto t5 = Clock::now(); size_t a5 = g_allocations; long f5 = faults();
    if (keep) kept_catalogs.emplace_back(std::move(artifact), std::move(*loaded));
    { auto drop = std::move(*built); auto drop2 = std::move(*loaded); }
    long f6 = faults();
    auto t6 = Clock::now();
    // What the round leaves behind, the compiler's cache gone: with "keep",
    // the artifact text and the catalog (and the tree memory a thread keeps
    // for its next parses).
    state.catalogs.clear();
    const size_t heap_kept = g_live_bytes - heap_at_start;
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    double times[6] = {ms(t0, t1), ms(t1, t2), ms(t2, t3), ms(t3, t4), ms(t4, t5), ms(t5, t6)};
    for (int i = 0; i < 6; ++i) best[i] = std::min(best[i], times[i]);
    std::printf("round %d: request %.1f graph %.1f link %.1f write %.1f load %.1f free %.1f total %.1f ms\n", r,
                times[0], times[1], times[2], times[3], times[4], times[5], ms(t0, t6));
    // Once, so that a profile of the run holds no digest but the compile's.
    if (r + 1 == rounds) digest = vesk::sha256_hex(keep ? kept_catalogs.back().first : artifact);
    std::printf("  allocations: request %zu graph %zu link %zu write %zu load %zu\n", a1 - a0, a2 - a1, a3 - a2,
                a4 - a3, a5 - a4);
    std::printf("  page faults: request %ld graph %ld link %ld write %ld load %ld free %ld total %ld\n", f1 - f0,
                f2 - f1, f3 - f2, f4 - f3, f5 - f4, f6 - f5, f6 - f0);
    if (keep) {
      std::printf("  heap kept: %.1f MB, of which the artifact text's buffer %.1f MB\n",
                  static_cast<double>(heap_kept) / 1e6,
                  static_cast<double>(kept_catalogs.back().first.capacity()) / 1e6);
    }
    // Outside the round: the graph's first step per catalog, reading every
    // message's declarations, on its own, with and without reading the
    // messages ahead (its benchmark line), each after the caches were swept,
    // in turn first, over a graph built again for it.
    auto again = i18n::read_compile_request(text);
    if (!again) return 3;
    i18n::CompilerState graph_state;
    auto graph = i18n::build_compile_graph(graph_state, std::move(*again));
    if (!graph) return 4;
    double declarations[2];  // with, without
    i18n::CatalogDeclarations read;
    for (int k = 0; k < 2; ++k) {
      const bool ahead = (k + r) % 2 == 0;
      sweep_caches();
      const auto d0 = Clock::now();
      for (const i18n::CheckedCatalog& catalog : graph->graph.catalogs) {
        if (ahead)
          i18n::read_catalog_declarations<vesk::ReadAhead::On>(catalog, read);
        else
          i18n::read_catalog_declarations<vesk::ReadAhead::Off>(catalog, read);
      }
      declarations[ahead ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - d0).count();
    }
    for (int i = 0; i < 2; ++i) best_declarations[i] = std::min(best_declarations[i], declarations[i]);
    std::printf("  graph declarations: read ahead %.2f, without %.2f ms\n", declarations[0], declarations[1]);
    // Also outside the round: the index of the loaded catalog's manifest
    // (built by its first lookup), with and without reading its slots
    // ahead, over the artifact loaded again.
    auto reloaded = i18n::load_compiled_artifact(keep ? kept_catalogs.back().first : artifact);
    if (!reloaded) return 6;
    double index_times[2];  // with, without
    for (int k = 0; k < 2; ++k) {
      const bool ahead = (k + r) % 2 == 0;
      sweep_caches();
      i18n::ManifestIndex index;
      const auto i0 = Clock::now();
      if (ahead)
        index.build<vesk::ReadAhead::On>(reloaded->manifest);
      else
        index.build<vesk::ReadAhead::Off>(reloaded->manifest);
      index_times[ahead ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - i0).count();
    }
    for (int i = 0; i < 2; ++i) best_index[i] = std::min(best_index[i], index_times[i]);
    std::printf("  manifest index: read ahead %.2f, without %.2f ms\n", index_times[0], index_times[1]);
  }
  std::printf("best: request %.1f graph %.1f link %.1f write %.1f load %.1f free %.1f ms\n", best[0], best[1], best[2],
              best[3], best[4], best[5]);
  std::printf("best graph declarations: read ahead %.2f, without %.2f ms\n", best_declarations[0],
              best_declarations[1]);
  std::printf("best manifest index: read ahead %.2f, without %.2f ms\nartifact %s\n", best_index[0], best_index[1],
              digest.c_str());
}
