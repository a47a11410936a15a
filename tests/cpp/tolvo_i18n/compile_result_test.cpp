// The compiled artifact records: canonical writing, lenient reading and
// the semantic revision.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/record.h"

namespace tolvo::i18n {
namespace {

CompileResult sample() {
  CompileResult result;
  result.artifacts.emplace("en", "tolvo-0 = { TOLVO_TEXT($n) }\n");
  ManifestEntry entry;
  OutputRecord& record = entry.edit();
  record.owner = "pkg";
  record.owner_source_locale = "en";
  record.definition_path = "main.ftl";
  record.definition_end = 1;
  record.definition_line = 1;
  record.definition_column = 1;
  entry.bundle_locale = "en";
  entry.internal_id = "tolvo-0";
  OutputParameters& parameters = record.parameters;
  parameters.contract.emplace("n", "str");
  parameters.interface.emplace(
      "n", ParameterMetadata{"str", true, {{"main.ftl", 0, 1, 1, 1, "line\nand \x01 \xc3\xa9", true}}});
  entry.selected_layer = "base";
  entry.selected_path = "main.ftl";
  result.manifest.set("en", "m", entry);
  result.source_maps.push_back(
      SourceMapEntry{"m", "tolvo-0", "main.ftl", 4, 6, 1, 5, "en", 12, 26, 1, 13, "scalar", std::nullopt});
  result.diagnostics.push_back(CompilerDiagnostic{"tolvo.i18n.missing-param-type", "warning", "w", "main.ftl", 4, 6,
                                                  1, 5, "m"});
  result.formats_revision = "f";
  result.revision = artifact_revision(result);
  return result;
}

std::string written(const CompileResult& result) {
  std::string out;
  write_compile_result_json(result, out);
  return out;
}

std::string read_outcome(std::string_view text) {
  auto read = read_compile_result(text);
  return read ? written(*read) : read.error().message();
}

TEST(CompileResultRecords, WritesCanonicallyAndReadsBack) {
  const CompileResult result = sample();
  const std::string text = written(result);
  EXPECT_NE(text.find(R"("description":"line\nand \u0001 é","annotated":true)"), std::string::npos);
  EXPECT_NE(text.find(R"("kind":"scalar","detail":null})"), std::string::npos);
  auto read = read_compile_result(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, result);
  EXPECT_EQ(artifact_revision(*read), result.revision);

  CompileResult quiet = result;
  quiet.diagnostics.clear();
  EXPECT_NE(written(quiet).find(R"("diagnostics":[]})"), std::string::npos);
  EXPECT_NE(artifact_revision(quiet), result.revision);
  // The counters are outside the revision.
  CompileResult counted = result;
  counted.stats.linked_outputs = 7;
  EXPECT_EQ(artifact_revision(counted), result.revision);
}

// Entries of one output whose records differ (another owner, another
// definition) or whose selected catalogs differ write their own members,
// whichever comes first; an entry sharing the first one's record again (pt,
// after de, fr and it differed) copies them. A copy of the manifest shares
// its records as the original does, with texts of its own.
TEST(CompileResultRecords, EntriesOfOneOutputWriteTheirOwnRecords) {
  CompileResult result = sample();
  const ManifestEntry english = result.manifest.at("en").at("m");
  ManifestEntry other = english;
  OutputRecord& owned = other.edit();
  owned.owner = "other";
  owned.definition_start = 7;
  other.selected_path = "other.ftl";
  result.manifest.set("de", "m", other);
  ManifestEntry moved = english;
  moved.edit().definition_column = 9;
  result.manifest.set("fr", "m", moved);
  result.manifest.set("it", "m", other);
  result.manifest.set("pt", "m", english);
  // Set again, an entry whose record the manifest holds keeps it shared.
  ASSERT_EQ(result.manifest.at("pt").at("m").record, english.record);
  ASSERT_NE(result.manifest.at("de").at("m").record, english.record);
  const std::string text = written(result);
  EXPECT_NE(text.find(R"("de":{"m":{"owner":"other","owner_source_locale":"en","definition_path":"main.ftl",)"
                      R"("definition_start":7,"definition_end":1,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("definition_start":0,"definition_end":1,"definition_line":1,"definition_column":9,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("selected_layer":"base","selected_path":"other.ftl"}},"pt")"), std::string::npos);
  auto read = read_compile_result(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->manifest, result.manifest);

  auto original = std::make_unique<CompileResult>(std::move(result));
  const CompileResult copy = *original;
  EXPECT_EQ(copy.manifest.at("pt").at("m").record, copy.manifest.at("en").at("m").record);
  EXPECT_NE(copy.manifest.at("en").at("m").record, original->manifest.at("en").at("m").record);
  EXPECT_NE(copy.manifest.at("de").at("m").record, copy.manifest.at("en").at("m").record);
  original.reset();
  EXPECT_EQ(written(copy), text);
}

// The entries of one output in several locales share its record.
// Editing one entry gives it a record of its own; equality and the written
// text see only the contents.
TEST(CompileResultRecords, SharedParametersAreCopiedOnEdit) {
  CompileResult result = sample();
  const ManifestEntry& english = result.manifest.at("en").at("m");
  ManifestEntry german = english;
  german.bundle_locale = "de";
  ASSERT_EQ(german.record, english.record);
  result.manifest.set("de", "m", german);
  const std::string both = written(result);
  EXPECT_NE(both.find(R"("de":{"m":{)"), std::string::npos);
  {
    // A second output with a record of its own: each entry reads back with
    // its own record's contract and interface.
    CompileResult two = result;
    ManifestEntry other = english;
    OutputParameters& fields = other.edit_parameters();
    fields.contract = {{"count", "int"}};
    fields.interface = {{"count", ParameterMetadata{"int", false, {}}}};
    two.manifest.set("en", "n", other);
    other.bundle_locale = "de";
    two.manifest.set("de", "n", other);
    auto read = read_compile_result(written(two));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->manifest, two.manifest);
    EXPECT_EQ(read->manifest.at("en").at("n").contract().at("count"), "int");
    EXPECT_EQ(read->manifest.at("en").at("m").contract().at("n"), "str");
  }

  ManifestEntry& edited = result.manifest.at("de").at("m");
  edited.edit_parameters().contract.emplace("x", "int");
  EXPECT_EQ(english.contract().size(), 1u);
  EXPECT_EQ(edited.contract().size(), 2u);
  EXPECT_NE(edited.record, english.record);
  EXPECT_NE(written(result), both);

  // Unshared again, but equal by content: the same entry and the same text.
  edited.edit_parameters().contract.erase("x");
  EXPECT_NE(edited.record, english.record);
  EXPECT_EQ(edited, german);
  EXPECT_EQ(written(result), both);
  // No record reads as no owner, definition or parameters.
  ManifestEntry bare = english;
  bare.record = nullptr;
  EXPECT_TRUE(bare.contract().empty());
  EXPECT_TRUE(bare.interface().empty());
  EXPECT_NE(bare, english);
  EXPECT_TRUE(bare.owner().empty());
  EXPECT_EQ(bare.definition_end(), 0u);
  bare.edit() = *english.record;
  EXPECT_EQ(bare, english);
}

TEST(CompileResultRecords, RevisedWritingHashesWhatItWrites) {
  // The revision hashed from the written member texts is the one of the
  // semantic JSON, and the text is the revised result's.
  const CompileResult expected = sample();
  CompileResult unrevised = expected;
  unrevised.revision.clear();
  std::string text = "kept ";
  write_revised_compile_result_json(unrevised, text);
  EXPECT_EQ(unrevised.revision, expected.revision);
  EXPECT_EQ(text, "kept " + written(expected));

  CompileResult empty;
  std::string empty_text;
  write_revised_compile_result_json(empty, empty_text);
  EXPECT_EQ(empty.revision, artifact_revision(empty));
  EXPECT_EQ(empty_text, written(empty));
}

TEST(CompileResultRecords, TwoStepWritingHashesTheAppendedSourceMaps) {
  // The array appended between the steps is written and hashed as the
  // records would be; the result's own source maps are not read. No room is
  // made for the array, so it grows the text, which keeps every byte.
  CompileResult edited = sample();
  edited.source_maps[0].detail = "x";
  edited.revision = artifact_revision(edited);
  CompileResult none = sample();
  none.source_maps.clear();
  none.revision = artifact_revision(none);
  for (const CompileResult& expected : {sample(), edited, none}) {
    CompileResult unrevised = expected;
    unrevised.revision.clear();
    unrevised.source_maps = sample().source_maps;
    std::string text = "kept ";
    RevisedArtifactWriter writer(text);
    writer.write_head(unrevised, 0);
    write_source_maps_json(expected.source_maps, text);
    writer.finish(unrevised);
    EXPECT_EQ(unrevised.revision, expected.revision);
    EXPECT_EQ(text, "kept " + written(expected));
  }
  EXPECT_NE(edited.revision, sample().revision);
}

TEST(CompileResultRecords, SourceMapsTakenInAsTheyAreAppended) {
  // Each entry reported as written: entries larger than the blocks the
  // digest takes in at once, so that it takes them in while the array is
  // still growing, give the revision and text of the whole result.
  CompileResult expected = sample();
  SourceMapEntry large = expected.source_maps[0];
  large.detail = std::string(150'000, 'd');
  expected.source_maps.insert(expected.source_maps.begin(), 3, large);
  expected.source_maps.back().authored_path = std::string(70'000, 'p');
  expected.revision = artifact_revision(expected);
  CompileResult unrevised = expected;
  unrevised.revision.clear();
  std::string text;
  RevisedArtifactWriter writer(text);
  writer.write_head(unrevised, 0);
  text += '[';
  for (size_t i = 0; i < expected.source_maps.size(); ++i) {
    const SourceMapEntry& entry = expected.source_maps[i];
    if (i > 0) text += ',';
    write_source_map_entry_json(
        SourceMapView{entry.output, entry.internal_id, entry.authored_path, entry.authored_start, entry.authored_end,
                      entry.authored_line, entry.authored_column, entry.generated_locale, entry.generated_start,
                      entry.generated_end, entry.generated_line, entry.generated_column, entry.kind, &entry.detail},
        text);
    writer.source_map_written();
  }
  text += ']';
  writer.finish(unrevised);
  EXPECT_EQ(unrevised.revision, expected.revision);
  EXPECT_EQ(text, written(expected));
}

TEST(CompileResultRecords, SourceMapElementsCopyOnlyWhatTheyShare) {
  // Each element is written as it would be on its own, whatever it shares
  // with the one before: the same texts at other addresses, a path or an
  // output that differs only in its last bytes or its length, escapes in
  // the shared members, a locale that changes while the rest stays, and
  // members like those of an element two back rather than the last one.
  const SourceMapEntry first{"m", "tolvo-1", "a\"b.ftl", 4, 6, 1, 5, "de", 12, 26, 1, 13, "scalar", "x"};
  std::vector<SourceMapEntry> entries{first};
  auto add = [&](auto&& edit) {
    SourceMapEntry entry = entries.back();
    edit(entry);
    entries.push_back(std::move(entry));
  };
  add([](SourceMapEntry& e) { e.authored_start = 40, e.kind = "number", e.detail = std::nullopt; });
  add([](SourceMapEntry& e) { e.authored_path = "a\"c.ftl"; });
  add([](SourceMapEntry& e) { e.authored_path = "a\\c.ftl\x01"; });
  add([](SourceMapEntry& e) { e.generated_locale = "en", e.detail = "line\nfeed"; });
  add([](SourceMapEntry& e) { e.output = "m2"; });
  add([](SourceMapEntry& e) { e.output = "m"; });
  add([](SourceMapEntry& e) { e.internal_id = "tolvo-2"; });
  add([](SourceMapEntry& e) { e.generated_locale = "e"; });
  entries.push_back(first);
  entries.push_back(entries.back());

  CompileResult result = sample();
  result.source_maps = entries;
  const std::string text = written(result);
  std::string alone = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const SourceMapEntry& e = entries[i];
    if (i > 0) alone += ',';
    write_source_map_entry_json(
        SourceMapView{e.output, e.internal_id, e.authored_path, e.authored_start, e.authored_end, e.authored_line,
                      e.authored_column, e.generated_locale, e.generated_start, e.generated_end, e.generated_line,
                      e.generated_column, e.kind, &e.detail},
        alone);
  }
  alone += ']';
  EXPECT_NE(text.find(R"("source_maps":)" + alone + R"(,"stats")"), std::string::npos) << text;
  EXPECT_NE(alone.find(R"({"output":"m","internal_id":"tolvo-1","authored_path":"a\\c.ftl\u0001","authored_start":40,)"),
            std::string::npos);
  auto read = read_compile_result(text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->source_maps, entries);
}

// An output's contract and interface in every shape they take: several
// parameters, none, a parameter declared twice, one not direct, a
// declaration without a description and not annotated, and names and
// types that need escapes or are longer than short texts. The entry of
// the second locale copies the bytes of the first.
TEST(CompileResultRecords, ParametersWrittenMemberByMember) {
  const std::string long_name(40, 'p');
  const CompileResult base = sample();
  ManifestEntry entry = base.manifest.at("en").at("m");
  OutputParameters& parameters = entry.edit_parameters();
  parameters.contract = {{"n", "str"}, {"q\"x", "int\n"}, {long_name, "str"}};
  parameters.interface = {
      {"n", ParameterMetadata{"str", true, {{"a.ftl", 1, 2, 3, 4, "who", true}, {"b.ftl", 10, 200, 3000, 40000, std::nullopt, false}}}},
      {"q\"x", ParameterMetadata{"int\n", false, {}}},
      {long_name, ParameterMetadata{"str", true, {{"a.ftl", 5, 6, 7, 8, "", true}}}}};
  ManifestEntry bare = entry;
  bare.edit_parameters() = OutputParameters{};
  Manifest manifest;
  const ManifestEntry shared = manifest.set("de", "m", entry);
  manifest.set("de", "z", bare);
  manifest.set("en", "m", shared);
  // Members in byte order: "n", the long name, then "q\"x".
  const std::string members =
      R"(,"contract":{"n":"str",")" + long_name + R"(":"str","q\"x":"int\n"},"interface":{)"
      R"("n":{"type_name":"str","direct":true,"declarations":[)"
      R"({"path":"a.ftl","start":1,"end":2,"line":3,"column":4,"description":"who","annotated":true},)"
      R"({"path":"b.ftl","start":10,"end":200,"line":3000,"column":40000,"description":null,"annotated":false}]},")" +
      long_name +
      R"(":{"type_name":"str","direct":true,"declarations":[)"
      R"({"path":"a.ftl","start":5,"end":6,"line":7,"column":8,"description":"","annotated":true}]},)"
      R"("q\"x":{"type_name":"int\n","direct":false,"declarations":[]}})";
  std::string text;
  write_manifest_json(manifest, text);
  const size_t first = text.find(members);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find(members, first + 1), std::string::npos) << text;
  EXPECT_NE(text.find(R"(,"contract":{},"interface":{},"selected_layer")"), std::string::npos) << text;
  vesk::json::Reader reader(text, kRecordDepthLimit);
  auto read = read_definitions(reader);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->at("en").at("m").interface(), parameters.interface);
}

TEST(CompileResultRecords, ManifestEntriesCopyOnlyWhatTheyShare) {
  // Entries of one record under several names, escapes in a name, a name
  // met again first in its locale, bundle locales that change and stay
  // within a locale and across locales, and a record of its own among
  // shared ones: each member is written as it would be on its own.
  // Entries set from an entry of the manifest keep its record shared.
  Manifest manifest;
  ManifestEntry shared = manifest.set("de", "a", sample().manifest.at("en").at("m"));
  ManifestEntry own = shared;
  own.edit().owner = "own";
  own = manifest.set("en", "b", own);
  struct Member {
    std::string locale, name;
    const ManifestEntry* entry;
    std::string bundle;
  };
  const std::vector<Member> members{
      {"de", "a", &shared, "de"}, {"de", "b", &shared, "en"}, {"de", "c\"q", &shared, "en"},
      {"en", "a", &shared, "en"}, {"en", "b", &own, "en"},    {"en", "c\"q", &shared, "fr"},
      {"fr", "a", &shared, "fr"}, {"fr", "b", &shared, "fr"}, {"fr", "c\"q", &own, "fr"}};
  std::string alone = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    ManifestEntry entry = *member.entry;
    entry.bundle_locale = member.bundle;
    manifest.set(member.locale, member.name, entry);
    Manifest single;
    single.set(member.locale, member.name, entry);
    std::string written_alone;
    write_manifest_json(single, written_alone);
    // {"<locale>":{<member>}}
    const std::string opening = "{\"" + member.locale + "\":{";
    ASSERT_EQ(written_alone.substr(0, opening.size()), opening);
    const bool first_in_locale = i == 0 || members[i - 1].locale != member.locale;
    if (!first_in_locale) alone += ',';
    else alone += (i == 0 ? "" : "},") + opening.substr(1);
    alone += written_alone.substr(opening.size(), written_alone.size() - opening.size() - 2);
  }
  alone += "}}";
  ASSERT_EQ(manifest.at("de").at("a").record, manifest.at("fr").at("b").record);
  ASSERT_EQ(manifest.at("en").at("b").record, manifest.at("fr").at("c\"q").record);
  std::string text;
  write_manifest_json(manifest, text);
  EXPECT_EQ(text, alone);
  EXPECT_NE(text.find(R"("fr":{"a":{"owner":"pkg",)"), std::string::npos);
  EXPECT_NE(text.find(R"(,"c\"q":{"owner":"own",)"), std::string::npos);
}

TEST(CompileResultRecords, LongCompiledTextsKeepEveryEscape) {
  // Texts longer than the pieces they are written in, with escapes and a
  // two-byte letter on every piece boundary and around it.
  CompileResult result = sample();
  std::string text;
  while (text.size() < 20'000) text += "tolvo-0 = \"q\" \\ \x01\t\xc3\xa9 line\n";
  for (size_t boundary = 4096; boundary < text.size(); boundary += 4096) {
    text.replace(boundary - 1, 2, "\xc3\xa9");
    text[boundary + 1] = '\n';
  }
  result.artifacts["en"] = text;
  result.artifacts["de"] = std::string(9000, 'x') + "\n";
  result.revision = artifact_revision(result);
  std::string expected_text;
  vesk::json::write_string(expected_text, text);
  CompileResult unrevised = result;
  unrevised.revision.clear();
  std::string written_text;
  write_revised_compile_result_json(unrevised, written_text);
  EXPECT_EQ(unrevised.revision, result.revision);
  EXPECT_NE(written_text.find(R"("en":)" + expected_text + "}"), std::string::npos);
  auto read = read_compile_result(written_text);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->artifacts, result.artifacts);
}

TEST(CompileResultRecords, ReaderAcceptsEquivalentForms) {
  const std::string text = written(sample());
  // detail absent, white space, unknown members and reordering change nothing.
  std::string loose = text;
  loose.replace(loose.find(R"(,"detail":null)"), 14, "");
  loose.replace(loose.find(R"("owner":"pkg")"), 13, R"( "extra" : [1, {"x": null}] , "owner" : "pkg" )");
  loose.replace(loose.find(R"("severity":"warning",)"), 21, "");
  loose.insert(loose.find(R"("message_id":"m"})") + 16, R"(,"severity":"warning")");
  EXPECT_EQ(read_outcome(loose), text);

  // A manifest entry as an array of its 13 values; 12 are too few.
  const std::string entry =
      R"(["pkg","en","main.ftl",0,1,1,1,"en","tolvo-0",{"n":"str"},{"n":{"type_name":"str","direct":true,)"
      R"("declarations":[["main.ftl",0,1,1,1,"line\nand \u0001 é",true]]}},"base","main.ftl"])";
  const size_t start = text.find(R"({"owner")");
  const size_t end = text.find(R"(}}},"source_maps")") + 1;
  std::string as_array = text;
  as_array.replace(start, end - start, entry);
  EXPECT_EQ(read_outcome(as_array), text);
  std::string short_array = text;
  short_array.replace(start, end - start, entry.substr(0, entry.rfind(',')) + "]");
  EXPECT_TRUE(read_outcome(short_array).starts_with("invalid length 12, expected struct ManifestEntry with 13 elements"))
      << read_outcome(short_array);

  // A source-map entry as an array needs its detail too.
  const std::string map_entry = R"(["m","tolvo-0","main.ftl",4,6,1,5,"en",12,26,1,13,"scalar")";
  std::string maps = text;
  const size_t map_start = text.find(R"({"output")");
  maps.replace(map_start, text.find(R"(}],"stats")") + 1 - map_start, map_entry + ",null]");
  EXPECT_EQ(read_outcome(maps), text);
  maps.replace(maps.find(",null]"), 6, "]");
  EXPECT_TRUE(read_outcome(maps).starts_with("invalid length 13, expected struct SourceMapEntry with 14 elements"))
      << read_outcome(maps);

  // A locale naming one output twice keeps the second.
  std::string twice = text;
  twice.replace(start, end - start, text.substr(start, end - start) + R"(,"m":)" +
                                        text.substr(start, end - start).replace(10, 3, "new"));
  auto read = read_compile_result(twice);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->manifest.at("en").at("m").owner(), "new");
}

TEST(CompileResultRecords, ReaderRefusals) {
  const std::string text = written(sample());
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return read_outcome(changed);
  };
  EXPECT_EQ(with(R"(,"message_id":"m")", "").substr(0, 26), "missing field `message_id`");
  EXPECT_EQ(with(R"("code":"tolvo.i18n.missing-param-type")", R"("code":"a","code":"b")").substr(0, 22),
            "duplicate field `code`");
  for (const char* bad : {"-1", "1.0", "1e3", "18446744073709551616"}) {
    EXPECT_NE(with(R"("authored_start":4)", std::string(R"("authored_start":)") + bad), text) << bad;
  }
  EXPECT_NE(with(R"("schema_version":1)", R"("schema_version":4294967296)"), text);
  auto largest = read_compile_result(
      std::string(text).replace(text.find(R"("authored_start":4)"), 18, R"("authored_start":18446744073709551615)"));
  ASSERT_TRUE(largest.has_value());
  EXPECT_EQ(largest->source_maps[0].authored_start, 18446744073709551615u);
}

}  // namespace
}  // namespace tolvo::i18n
