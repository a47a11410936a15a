// Writing and reading back a record document shaped like a compiled
// artifact: `artifacts` (locale -> text) and `manifest` (locale -> output
// name -> entry of strings, integers and a text map), read into records and
// written canonically.
//
// The document is the file named by TOLVO_JSON_RECORDS_FILE (written by
// bench/json_records.py, which times Python's json on the same document in
// the same run), or else a generated one of about 20 MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace {

namespace json = vesk::json;
using tolvo::i18n::StringMap;

// One manifest entry. The members stand in the order of kEntryFields, and read_entry ties the two
// together by index, so a new field has to be added to both, to its pointer tables and to
// write_entry.
struct Entry {
  std::string owner;
  std::string owner_source_locale;
  std::string definition_path;
  uint64_t definition_start = 0;
  uint64_t definition_end = 0;
  uint64_t definition_line = 0;
  uint64_t definition_column = 0;
  std::string bundle_locale;
  std::string internal_id;
  StringMap contract;
  std::string selected_layer;
  std::string selected_path;
};

// Ordered maps, so write_document visits locales and output names in sorted order whatever order
// they were inserted in.
struct Document {
  StringMap artifacts;
  std::map<std::string, std::map<std::string, Entry, std::less<>>, std::less<>> manifest;
};

// The position of a name is the index read_entry receives: 3 to 6 are the integers, 9 is the
// contract map and the rest are strings. Reordering the names without the tables there would store
// values in the wrong members.
constexpr json::Field kEntryFields[] = {
    {"owner"},           {"owner_source_locale"}, {"definition_path"}, {"definition_start"},
    {"definition_end"},  {"definition_line"},     {"definition_column"}, {"bundle_locale"},
    {"internal_id"},     {"contract"},            {"selected_layer"},  {"selected_path"}};
// read_document takes index 0 as the artifacts and anything else as the manifest.
constexpr json::Field kDocumentFields[] = {{"artifacts"}, {"manifest"}};

// A failed read_string leaves the callback with its error, which read_map's result carries to the
// caller. If a key is handed over twice, the later value replaces the earlier one.
json::Result<void> read_string_map(json::Reader& reader, StringMap& map) {
  return json::read_map(reader, [&](std::string&& key) -> json::Result<void> {
    map.insert_or_assign(std::move(key), TOLVO_TRY(reader.read_string()));
    return {};
  });
}

// Fills a local entry through two pointer tables, so one callback serves the twelve fields without
// a branch for each name.
json::Result<Entry> read_entry(json::Reader& reader) {
  Entry e;
  // Indexed by field position. The null slots, 3 to 6 and 9, mark the fields that are not strings
  // and send the callback to its other branches.
  std::string* texts[] = {&e.owner, &e.owner_source_locale, &e.definition_path, nullptr, nullptr, nullptr, nullptr,
                          &e.bundle_locale, &e.internal_id, nullptr, &e.selected_layer, &e.selected_path};
  // Indexed by field position minus 3: definition_column is field 6 and so lands in numbers[3].
  uint64_t* numbers[] = {&e.definition_start, &e.definition_end, &e.definition_line, &e.definition_column};
  TOLVO_TRY_VOID(json::read_record(reader, {"ManifestEntry", kEntryFields}, [&](size_t i) -> json::Result<void> {
    if (texts[i] != nullptr) {
      *texts[i] = TOLVO_TRY(reader.read_string());
    } else if (i == 9) {
      // Has to be tested before the integer branch, where index 9 would reach numbers[6], past the
      // end of the table of four.
      TOLVO_TRY_VOID(read_string_map(reader, e.contract));
    } else {
      *numbers[i - 3] = TOLVO_TRY(reader.read_u64());
    }
    return {};
  }));
  return e;
}

// Nests one callback per level: document field, locale, output name, entry. An error at the
// innermost level is passed back out through each of them and ends the read.
json::Result<Document> read_document(std::string_view text) {
  Document d;
  TOLVO_TRY_VOID(json::read_whole(text, tolvo::i18n::kRecordDepthLimit, [&](json::Reader& reader) {
    return json::read_record(reader, {"Document", kDocumentFields}, [&](size_t i) -> json::Result<void> {
      if (i == 0) return read_string_map(reader, d.artifacts);
      return json::read_map(reader, [&](std::string&& locale) -> json::Result<void> {
        // The reference stays valid while the inner map is filled, as std::map does not move its
        // nodes. Clearing it makes a repeated locale replace the earlier one instead of merging
        // with it, in line with insert_or_assign below.
        auto& outputs = d.manifest[std::move(locale)];
        outputs.clear();
        return json::read_map(reader, [&](std::string&& name) -> json::Result<void> {
          outputs.insert_or_assign(std::move(name), TOLVO_TRY(read_entry(reader)));
          return {};
        });
      });
    });
  }));
  return d;
}

// The key texts must match kEntryFields, because read_entry reads this output back. Each key()
// call returns the string that the value is then appended to.
void write_entry(const Entry& e, std::string& out) {
  json::ObjectWriter o(out);
  o.begin();
  json::write_string(o.key("owner"), e.owner);
  json::write_string(o.key("owner_source_locale"), e.owner_source_locale);
  json::write_string(o.key("definition_path"), e.definition_path);
  tolvo::i18n::write_json_u64_field(o, "definition_start", e.definition_start);
  tolvo::i18n::write_json_u64_field(o, "definition_end", e.definition_end);
  tolvo::i18n::write_json_u64_field(o, "definition_line", e.definition_line);
  tolvo::i18n::write_json_u64_field(o, "definition_column", e.definition_column);
  json::write_string(o.key("bundle_locale"), e.bundle_locale);
  json::write_string(o.key("internal_id"), e.internal_id);
  tolvo::i18n::write_string_map_json(e.contract, o.key("contract"));
  json::write_string(o.key("selected_layer"), e.selected_layer);
  json::write_string(o.key("selected_path"), e.selected_path);
  o.end();
}

std::string write_document(const Document& d) {
  std::string out;
  // Only a small start: for a document of many megabytes the string grows repeatedly, and that
  // growth is part of the timed write.
  out.reserve(128);
  json::ObjectWriter o(out);
  o.begin();
  tolvo::i18n::write_string_map_json(d.artifacts, o.key("artifacts"));
  std::string& manifest = o.key("manifest");
  // The nested writers append to the same output, so an inner object has to be ended before its
  // outer one goes on: names, then locales, then o.
  json::ObjectWriter locales(manifest);
  locales.begin();
  for (const auto& [locale, outputs] : d.manifest) {
    json::ObjectWriter names(locales.key(locale));
    names.begin();
    for (const auto& [name, entry] : outputs) write_entry(entry, names.key(name));
    names.end();
  }
  locales.end();
  o.end();
  return out;
}

// About 20 MB: four locales of 12,000 entries and a 600 KB text each.
Document generate_document() {
  Document d;
  const char* locales[] = {"de", "en", "fr-CA", "zh-Hant"};
  for (const char* locale : locales) {
    std::string text;
    // Stops at the first length of 600,000 or more, counted in UTF-8 bytes. The line mixes
    // multi-byte characters with quotes and newlines, which JSON has to escape, so the string code
    // meets more than plain ASCII.
    for (int i = 0; text.size() < 600000; ++i)
      text += "tolvo-" + std::to_string(i) + " = Grüße, { TOLVO_TEXT($name) } — \"ok\"\n    .title = 名前\n";
    d.artifacts[locale] = text;
    auto& outputs = d.manifest[locale];
    for (uint64_t i = 0; i < 12000; ++i) {
      Entry e;
      e.owner = "package-" + std::to_string(i % 17);
      e.owner_source_locale = "en";
      e.definition_path = "src/app/locales/en/messages-" + std::to_string(i % 40) + ".ftl";
      // Spans are 60 long and start 97 apart, so they do not overlap: entry 2 covers 194 to 254
      // and entry 3 starts at 291.
      e.definition_start = i * 97;
      e.definition_end = i * 97 + 60;
      e.definition_line = i + 1;
      e.definition_column = 1 + i % 5;
      e.bundle_locale = locale;
      // The sum stays at 19 digits, up to 1000000000095020081 for i = 11999, so the ids share one
      // length and fit in 64 bits.
      e.internal_id = "tolvo-" + std::to_string(1000000000000000000ull + i * 7919);
      e.contract = {{"count", "int"}, {"name", "str"}};
      e.selected_layer = "app";
      e.selected_path = "src/app/locales/" + std::string(locale) + "/messages.ftl";
      // The map sorts these names as text, not by number: message-10.title comes before
      // message-2.title.
      outputs["message-" + std::to_string(i) + ".title"] = std::move(e);
    }
  }
  return d;
}

// Builds the text on the first call and keeps it for the whole run, so the benchmarks share one
// document. Text from a file is read into records and written again, so in both cases what they
// time is write_document's own output.
const std::string& document_text() {
  static const std::string text = [] {
    if (const char* path = std::getenv("TOLVO_JSON_RECORDS_FILE")) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream buffer;
      buffer << in.rdbuf();
      auto doc = read_document(buffer.str());
      if (!doc) vesk::stop("benchmark document does not read: " + doc.error().message());
      return write_document(*doc);
    }
    return write_document(generate_document());
  }();
  return text;
}

void BM_ReadRecords(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // The records are destroyed at the end of the loop body, so freeing them counts in the read
    // time.
    auto doc = read_document(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

void BM_WriteRecords(benchmark::State& state) {
  const std::string& text = document_text();
  // Read once before the loop, so that only the writing is timed.
  const Document doc = *read_document(text);
  for (auto _ : state) {
    std::string written = write_document(doc);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

// The comparison with Python's json.dumps + json.loads: write the records,
// then read the text back into records.
void BM_WriteAndReadBack(benchmark::State& state) {
  const std::string& text = document_text();
  const Document doc = *read_document(text);
  for (auto _ : state) {
    std::string written = write_document(doc);
    auto back = read_document(written);
    benchmark::DoNotOptimize(back);
  }
  // Counts the text once per iteration although it is both written and read, so the rate is that
  // of a full round trip.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace
