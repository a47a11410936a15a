// resolve_message_json over a catalog of 2,000 messages with 0 to 3
// arguments (every fourth also referencing another message), and over 1,000
// messages with plural selection and NUMBER: time per call and heap
// allocations per call. resolve_rich_json of a message with two
// slots on catalogs of 1 MB and 10 MB of compiled text, beside a plain
// resolution of the same message with the slot arguments given.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "test_support/allocation_counter.h"
#include "tolvo_i18n/compiler/locale_bundle.h"
#include "tolvo_i18n/compiler/resolution.h"
#include "tolvo_i18n/compiler/rich_resolution.h"
#include "vesk_fluent/parser.h"

namespace {

namespace i18n = tolvo::i18n;

constexpr int kMessages = 2000;

// One resolve call: `id` is the public message id, without the "tolvo-" prefix of the compiled
// text, and `args` is the JSON object of typed arguments.
struct Call {
  std::string id;
  std::string args;
};

struct Fixture {
  std::shared_ptr<i18n::CompiledCatalogState> state = std::make_shared<i18n::CompiledCatalogState>();
  std::vector<Call> calls;
  std::vector<Call> compiled_calls;  // the plural and NUMBER messages
};

// A manifest entry served by the English bundle's message `internal_id`
// (which the entry views: `Manifest::set` copies it).
i18n::ManifestEntry english_entry(std::string_view internal_id) {
  i18n::ManifestEntry entry;
  i18n::OutputRecord& record = entry.edit();
  record.owner = "app";
  record.owner_source_locale = "en";
  // The manifest files the entry under "en-US", but this names the bundle that serves it, so it
  // must equal the key "en" under which the bundle is stored.
  entry.bundle_locale = "en";
  entry.internal_id = internal_id;
  entry.selected_layer = "base";
  entry.selected_path = "app/en/main.ftl";
  return entry;
}

constexpr int kCompiledMessages = 1000;

// Messages as the catalog compiler writes them, with plural selection,
// exact-match selection, ordinals and NUMBER; appended to `text`.
void add_compiled_messages(Fixture& out, std::string& text) {
  // The seven counts cycle against three message shapes, so all 21 pairings occur in every 21
  // consecutive messages. "1.0" is there beside "1" because English plural rules put a number with
  // visible decimals in "other".
  const char* const counts[] = {"0", "1", "2", "42", "1000000", "1.0", "17"};
  for (int i = 0; i < kCompiledMessages; ++i) {
    const std::string id = "compiled-" + std::to_string(i);
    const std::string internal_id = "tolvo-" + id;
    i18n::ManifestEntry entry = english_entry(internal_id);
    const std::string count = std::string(R"("count":{"type":"decimal","value":")") + counts[i % 7] + R"("})";
    const std::string name = R"("name":{"type":"str","value":"Ann"})";
    const std::string total = R"("total":{"type":"decimal","value":")" + std::to_string(i * 7919) + R"(.50"})";
    std::string args;
    switch (i % 3) {
      case 0:
        // A cardinal selection: i = 3 takes count "42" and lands in [other], while i = 15 takes
        // "1" and lands in [one].
        text += internal_id +
                " = { TOLVO_PLURAL($count) ->\n    [one] One new message\n   *[other] { NUMBER($count, profile: "
                "\"default\") } new messages\n}\n";
        // The contract must name the variables that the text uses, and `args` must supply each of
        // them. Both are written in name order throughout this fixture.
        entry.edit_parameters().contract = {{"count", "Decimal"}};
        args = "{" + count + "}";
        break;
      case 1:
        // The exact list maps 0 to the variant key `none`: i = 7 takes count "0" and selects
        // [none] where the plain plural category would be "other".
        text += internal_id +
                " = { TOLVO_TEXT($name) } has { NUMBER($total, profile: \"default\") } in { TOLVO_PLURAL($count, "
                "exact: \"0:none\") ->\n    [none] no baskets\n    [one] one basket\n   *[other] { NUMBER($count, "
                "profile: \"default\") } baskets\n}\n";
        entry.edit_parameters().contract = {{"count", "Decimal"}, {"name", "str"}, {"total", "Decimal"}};
        args = "{" + count + "," + name + "," + total + "}";
        break;
      default:
        // An ordinal selection, where the variant supplies the suffix: i = 2 takes count "2" and
        // reads "2nd", i = 8 takes "1" and reads "1st". No count in the list ends in 3, so [few]
        // is compiled but not selected.
        text += internal_id +
                " = { TOLVO_TEXT($name) } came { TOLVO_PLURAL($count, mode: \"ordinal\") ->\n    [one] { "
                "NUMBER($count, profile: \"default\") }st\n    [two] { NUMBER($count, profile: \"default\") }nd\n"
                "    [few] { NUMBER($count, profile: \"default\") }rd\n   *[other] { NUMBER($count, profile: "
                "\"default\") }th\n}\n";
        entry.edit_parameters().contract = {{"count", "Decimal"}, {"name", "str"}};
        args = "{" + count + "," + name + "}";
    }
    // The entry still views the local `internal_id` here, so it has to be stored before this pass
    // of the loop ends.
    out.state->loaded.manifest.set("en-US", id, entry);
    out.compiled_calls.push_back({id, args});
  }
}

// Built once on first use, in a fixed order: all messages and manifest entries, then the index,
// the formats, and the bundle that is filled from the finished text. Both resolve benchmarks share
// the result, so it must stay unchanged.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    std::string text;
    const std::string name = R"("name":{"type":"str","value":"Ann"})";
    const std::string count = R"("count":{"type":"int","value":"42"})";
    const std::string place = R"("place":{"type":"str","value":"Lisbon"})";
    for (int i = 0; i < kMessages; ++i) {
      const std::string id = "message-" + std::to_string(i);
      const std::string internal_id = "tolvo-" + id;
      i18n::ManifestEntry entry = english_entry(internal_id);
      std::string args = "{}";
      switch (i % 4) {
        case 0:
          text += internal_id + " = A plain message without arguments, number " + std::to_string(i) + "\n";
          break;
        case 1:
          text += internal_id + " = Hello { $name }, welcome back\n";
          entry.edit_parameters().contract = {{"name", "str"}};
          args = "{" + name + "}";
          break;
        case 2:
          text += internal_id + " = { $name } has { $count } new messages\n";
          entry.edit_parameters().contract = {{"count", "int"}, {"name", "str"}};
          args = "{" + count + "," + name + "}";
          break;
        default:
          // The reference goes to the message three places back, which is a case 0 message: i = 7
          // refers to message 4. That one takes no arguments, so the contract needs nothing beyond
          // this message's own variables. References inside the text use the prefixed internal id.
          text += internal_id + " = { $name } sent { $count } photos from { $place }: { tolvo-message-" +
                  std::to_string(i - 3) + " }\n";
          entry.edit_parameters().contract = {{"count", "int"}, {"name", "str"}, {"place", "str"}};
          args = "{" + count + "," + name + "," + place + "}";
      }
      out.state->loaded.manifest.set("en-US", id, entry);
      out.calls.push_back({id, args});
    }
    // Has to come before the index is built and the text is parsed, since it adds to both the
    // manifest and `text`.
    add_compiled_messages(out, text);
    out.state->loaded.manifest_index.build(out.state->loaded.manifest);
    // The compiled messages ask NUMBER for the profile "default", so it is registered before the
    // bundle is built from these formats.
    out.state->loaded.formats.number.emplace("default", i18n::NumberProfile{});
    vesk::fluent::FluentBundle bundle("en");
    // With isolation on, Fluent wraps placeables in Unicode isolation marks, which would add
    // characters to the resolved texts.
    bundle.set_use_isolating(false);
    if (!i18n::build_locale_bundle(bundle, *i18n::parse_locale_strict("en"), out.state->loaded.formats)) std::abort();
    bundle.add_resource(vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(text)));
    out.state->loaded.set_artifact_texts(std::map<std::string, std::string>{{"en", text}});
    out.state->loaded.bundles.emplace("en", std::move(bundle));
    return out;
  }();
  return f;
}

// Time and allocations per call of resolve_message_json over `calls`.
void resolve_each(benchmark::State& state, const std::vector<Call>& calls) {
  const i18n::LoadedCatalog& catalog = fixture().state->loaded;
  for (const Call& call : calls) {
    // Every message resolves, and no function answers with its error value.
    auto resolution = i18n::resolve_message_json(catalog, "en-US", call.id, call.args, std::nullopt);
    // None of the message texts or arguments contains "()", so finding it in a result points to a
    // failed function. The check runs over every call before timing, so a broken fixture is
    // reported instead of measured.
    if (!resolution || resolution->text.find("()") != std::string::npos) {
      state.SkipWithError(resolution ? ("function failed in " + resolution->text).c_str() : resolution.error().message.c_str());
      return;
    }
  }
  // Each iteration resolves one message, so the reported time is per call, and the index walks the
  // list in turn: with 2,000 calls, 1999 is followed by 0.
  size_t next = 0;
  for (auto _ : state) {
    const Call& call = calls[next];
    next = next + 1 == calls.size() ? 0 : next + 1;
    auto resolution = i18n::resolve_message_json(catalog, "en-US", call.id, call.args, std::nullopt);
    if (!resolution) state.SkipWithError(resolution.error().message.c_str());
    benchmark::DoNotOptimize(resolution);
  }
  // Counted in a separate pass after the timed loop, so counting does not disturb the times. The
  // pass visits each call exactly once, which makes the average independent of the number of
  // iterations.
  long allocations = 0;
  for (const Call& call : calls) {
    allocations += tolvo_test::allocations_during(
        [&] { benchmark::DoNotOptimize(i18n::resolve_message_json(catalog, "en-US", call.id, call.args, std::nullopt)); });
  }
  state.counters["allocations_per_call"] = static_cast<double>(allocations) / static_cast<double>(calls.size());
}

void BM_ResolveMessageJson(benchmark::State& state) { resolve_each(state, fixture().calls); }
BENCHMARK(BM_ResolveMessageJson);

// Messages selecting by TOLVO_PLURAL (cardinal, exact match, ordinal) and
// formatting with NUMBER and TOLVO_TEXT.
void BM_ResolvePluralAndNumberMessages(benchmark::State& state) { resolve_each(state, fixture().compiled_calls); }
BENCHMARK(BM_ResolvePluralAndNumberMessages);

// A catalog whose compiled text is about `bytes` long: the message `link`
// with two slots, then filler messages, one in a hundred holding the marker
// prefix in its text.
std::shared_ptr<i18n::CompiledCatalogState> slot_catalog(size_t bytes) {
  auto state = std::make_shared<i18n::CompiledCatalogState>();
  i18n::ManifestEntry entry = english_entry("tolvo-link");
  entry.edit_parameters().contract = {{"a", "Slot"}, {"b", "Slot"}, {"name", "str"}};
  state->loaded.manifest.set("en-US", "link", entry);
  state->loaded.manifest_index.build(state->loaded.manifest);
  std::string text = "tolvo-link = { $name }, read { SLOT($a) } and then { SLOT($b) } today\n";
  // Stops at the first filler that brings the text to `bytes`, so the size exceeds the target by
  // less than one line.
  for (int i = 0; text.size() < bytes; ++i) {
    text += "tolvo-filler-" + std::to_string(i) + " = A filler message of the catalog, number " + std::to_string(i);
    // True for i = 0, 100, 200 and so on. These lines hold the prefix but no complete marker, so a
    // search for the prefix alone would also hit text that is no slot.
    text += i % 100 == 0 ? " __TOLVO_SLOT_ in it\n" : "\n";
  }
  vesk::fluent::FluentBundle bundle("en");
  bundle.set_use_isolating(false);
  // No number profile is registered in this catalog; its messages use only SLOT and plain
  // variables.
  if (!i18n::build_locale_bundle(bundle, *i18n::parse_locale_strict("en"), state->loaded.formats)) {
    std::abort();
  }
  bundle.add_resource(vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(text)));
  // The text is moved away here, so this has to follow the parse above, which still reads it.
  state->loaded.set_artifact_texts(std::map<std::string, std::string>{{"en", std::move(text)}});
  state->loaded.bundles.emplace("en", std::move(bundle));
  return state;
}

// The first call builds both catalogs, whichever size it asks for, and the statics keep them
// alive, so the returned reference stays valid. 1 selects the catalog of 1,048,576 bytes; any
// other value gets the one of 10,485,760.
const i18n::LoadedCatalog& slot_catalog_of(int64_t megabytes) {
  static const auto one = slot_catalog(1 << 20);
  static const auto ten = slot_catalog(10 << 20);
  return megabytes == 1 ? one->loaded : ten->loaded;
}

// Holds only the ordinary argument; BM_ResolveRichJson passes the slot names `a` and `b` in a list
// of their own.
constexpr std::string_view kNameArg = R"({"name":{"type":"str","value":"Ann"}})";

void BM_ResolveRichJson(benchmark::State& state) {
  const i18n::LoadedCatalog& catalog = slot_catalog_of(state.range(0));
  for (auto _ : state) {
    auto json = i18n::resolve_rich_json(catalog, "en-US", "link", kNameArg, R"(["a","b"])", std::nullopt);
    if (!json) state.SkipWithError(json.error().message.c_str());
    benchmark::DoNotOptimize(json);
  }
  // Reports the size actually reached, summed over the parts of the compiled text, since the
  // fillers overshoot the nominal megabytes slightly.
  size_t compiled_bytes = 0;
  for (size_t part = 0; part < catalog.compiled_text.parts(); ++part) compiled_bytes += catalog.compiled_text.part(part).size();
  state.counters["compiled_bytes"] = static_cast<double>(compiled_bytes);
}
// The argument is the catalog size in megabytes. The message is the same in both, so a time that
// grows from 1 to 10 comes from the catalog's size.
BENCHMARK(BM_ResolveRichJson)->Arg(1)->Arg(10);

// The same message resolved plainly, the markers given as arguments.
void BM_ResolveSameMessagePlain(benchmark::State& state) {
  const i18n::LoadedCatalog& catalog = slot_catalog_of(state.range(0));
  // A marker of full length: 13 characters of prefix, 32, an underscore, 64 and two closing
  // underscores make 112. The fill characters differ between the two, so the slots stay distinct.
  const std::string marker_a = "__TOLVO_SLOT_" + std::string(32, '1') + "_" + std::string(64, 'a') + "__";
  const std::string marker_b = "__TOLVO_SLOT_" + std::string(32, '2') + "_" + std::string(64, 'b') + "__";
  const std::string args = R"({"a":{"type":"slot","value":")" + marker_a + R"("},"b":{"type":"slot","value":")" +
                           marker_b + R"("},"name":{"type":"str","value":"Ann"}})";
  for (auto _ : state) {
    auto resolution = i18n::resolve_message_json(catalog, "en-US", "link", args, std::nullopt);
    if (!resolution) state.SkipWithError(resolution.error().message.c_str());
    benchmark::DoNotOptimize(resolution);
  }
}
BENCHMARK(BM_ResolveSameMessagePlain)->Arg(1)->Arg(10);

}  // namespace

// Defines the program's `main`, so it stands outside the unnamed namespace and may appear only
// once in a binary.
BENCHMARK_MAIN();
