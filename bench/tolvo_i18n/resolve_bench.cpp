// resolve_message_json over a catalog of 2,000 messages with 0 to 3
// arguments (every fourth also referencing another message): time per call
// and heap allocations per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support/allocation_counter.h"
#include "tolvo_i18n/compiler/resolution.h"
#include "vesk_fluent/parser.h"

namespace {

namespace i18n = tolvo::i18n;

constexpr int kMessages = 2000;

struct Call {
  std::string id;
  std::string args;
};

struct Fixture {
  std::shared_ptr<i18n::CompiledCatalogState> state = std::make_shared<i18n::CompiledCatalogState>();
  std::vector<Call> calls;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    std::string text;
    auto& outputs = out.state->loaded.manifest["en-US"];
    const std::string name = R"("name":{"type":"str","value":"Ann"})";
    const std::string count = R"("count":{"type":"int","value":"42"})";
    const std::string place = R"("place":{"type":"str","value":"Lisbon"})";
    for (int i = 0; i < kMessages; ++i) {
      const std::string id = "message-" + std::to_string(i);
      i18n::ManifestEntry entry;
      entry.owner = "app";
      entry.owner_source_locale = "en";
      entry.bundle_locale = "en";
      entry.internal_id = "tolvo-" + id;
      entry.selected_layer = "base";
      entry.selected_path = "app/en/main.ftl";
      std::string args = "{}";
      switch (i % 4) {
        case 0:
          text += entry.internal_id + " = A plain message without arguments, number " + std::to_string(i) + "\n";
          break;
        case 1:
          text += entry.internal_id + " = Hello { $name }, welcome back\n";
          entry.contract = {{"name", "str"}};
          args = "{" + name + "}";
          break;
        case 2:
          text += entry.internal_id + " = { $name } has { $count } new messages\n";
          entry.contract = {{"count", "int"}, {"name", "str"}};
          args = "{" + count + "," + name + "}";
          break;
        default:
          text += entry.internal_id + " = { $name } sent { $count } photos from { $place }: { tolvo-message-" +
                  std::to_string(i - 3) + " }\n";
          entry.contract = {{"count", "int"}, {"name", "str"}, {"place", "str"}};
          args = "{" + count + "," + name + "," + place + "}";
      }
      outputs[id] = entry;
      out.calls.push_back({id, args});
    }
    vesk::fluent::FluentBundle bundle("en");
    bundle.set_use_isolating(false);
    bundle.add_resource(vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(text)).resource);
    out.state->loaded.artifacts["en"] = text;
    out.state->loaded.bundles.emplace("en", std::move(bundle));
    return out;
  }();
  return f;
}

void BM_ResolveMessageJson(benchmark::State& state) {
  const Fixture& f = fixture();
  const i18n::LoadedCatalog& catalog = f.state->loaded;
  size_t next = 0;
  for (auto _ : state) {
    const Call& call = f.calls[next];
    next = next + 1 == f.calls.size() ? 0 : next + 1;
    auto resolution = i18n::resolve_message_json(catalog, "en-US", call.id, call.args, std::nullopt);
    benchmark::DoNotOptimize(resolution);
  }
  long allocations = 0;
  for (const Call& call : f.calls) {
    allocations += tolvo_test::allocations_during(
        [&] { benchmark::DoNotOptimize(i18n::resolve_message_json(catalog, "en-US", call.id, call.args, std::nullopt)); });
  }
  state.counters["allocations_per_call"] = static_cast<double>(allocations) / static_cast<double>(f.calls.size());
}
BENCHMARK(BM_ResolveMessageJson);

}  // namespace

BENCHMARK_MAIN();
