// Loading an artifact the compiler has just written, from its records,
// against loading the same artifact from its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "project_fixture.h"
#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/compile_driver.h"

namespace tolvo::i18n {
namespace {

// The request of a two-locale project with a parameter, a term, an
// attribute and a fallback; `more` is appended to the English source.
CompileRequest two_locale_request(const std::string& more = "") {
  testing::Project project;
  project.package("pkg")
      .active({"de", "en"})
      .fallback("de", {"en"})
      .catalog("en.ftl", "pkg", "en",
               "-brand = Tolvo\n# @param {str} $name - who\nhello = Hi { $name } from { -brand }\n"
               "    .title = Greeting\nbye = Bye\n" + more)
      .catalog("de.ftl", "pkg", "de", "hello = Hallo { $name }\n    .title = Gruß\n");
  return std::move(project.request());
}

// That project compiled, before its revision is known.
CompileResult compiled() {
  CompilerState state;
  auto result = compile_catalog_graph_unrevised(state, two_locale_request());
  if (!result) ADD_FAILURE() << testing::describe(result.error());
  return std::move(*result);
}

// The outcome of a load: the failure, or what the catalog holds.
std::string outcome(const std::expected<LoadedCatalog, I18nError>& loaded) {
  if (!loaded) return testing::describe(loaded.error());
  std::string out = loaded->revision + " " + loaded->formats_revision + " [" + loaded->bundle_locales + "]";
  for (size_t part = 0; part < loaded->compiled_text.parts(); ++part) {
    out += part == 0 ? " " : "\n";
    out += loaded->compiled_text.part(part);
  }
  for (const auto& [locale, outputs] : loaded->manifest) {
    for (const auto& [name, entry] : outputs) {
      out.append(" ").append(locale).append("/").append(name).append("=").append(entry.bundle_locale);
      out.append(":").append(entry.internal_id);
      if (loaded->bundles.at(std::string(entry.bundle_locale)).message(entry.internal_id) == nullptr) {
        out += "(missing)";
      }
    }
  }
  return out;
}

// A compile that writes its artifact as it links gives the text of its
// records, the source maps the linker works out included, and fails as the
// compile of the records does: DATETIME is refused among the source-map
// checks, after every locale is linked and before anything is written.
TEST(CompiledArtifact, WrittenWhileLinkingIsTheRecordsText) {
  const std::string good = "# @param {Slot} $link - link\nlast = See { $link }\n";
  const std::string bad = "# @param {datetime} $n - when\nlast = { DATETIME($n, profile: \"short\") }\n";
  for (const std::string& last : {good, bad}) {
    CompilerState records_state, text_state;
    auto expected = compile_catalog_graph(records_state, two_locale_request(last));
    std::string text = "kept ";
    auto result = compile_catalog_artifact(text_state, two_locale_request(last), text);
    if (last == bad) {
      ASSERT_FALSE(expected.has_value());
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(testing::describe(result.error()), testing::describe(expected.error()));
      EXPECT_EQ(result.error().code, "I18N_FORMAT_UNRATIFIED");
      EXPECT_EQ(text, "kept ");
      continue;
    }
    ASSERT_TRUE(expected.has_value()) << testing::describe(expected.error());
    ASSERT_TRUE(result.has_value()) << testing::describe(result.error());
    ASSERT_FALSE(expected->source_maps_json.empty());
    std::string records = "kept ";
    write_compile_result_json(*expected, records);
    EXPECT_EQ(text, records);
    EXPECT_EQ(result->revision, expected->revision);
    EXPECT_TRUE(result->source_maps.empty() && result->source_maps_json.empty());
    EXPECT_EQ(outcome(load_written_artifact(std::move(*result))), outcome(load_compiled_artifact(text.substr(5))));
  }
}

// Gives the message `id` of `text` no value: its pattern becomes an
// attribute.
void drop_value(std::string& text, const std::string& id) {
  const size_t at = text.find(id + " = ");
  ASSERT_NE(at, std::string::npos) << id;
  text.insert(text.find('\n', at) + 1, "    .a = b\n");
  text.replace(text.find(" = ", at), text.find('\n', at) - text.find(" = ", at), " =");
}

// The manifest's places of its entries' messages, changed by `change`.
void change_places(CompileResult& r, const std::function<void(std::vector<uint32_t>&)>& change) {
  std::vector<uint32_t> places = r.manifest.message_places();
  change(places);
  r.manifest.set_message_places(std::move(places));
}

TEST(WrittenArtifactLoad, AgreesWithLoadingTheText) {
  const CompileResult base = compiled();
  ASSERT_FALSE(base.manifest.empty());
  // The linker's places of the entries' messages, which the load checks
  // first, are carried by the copies edited below.
  ASSERT_FALSE(base.manifest.message_places().empty());
  const std::string bye_id(base.manifest.at("en").at("bye").internal_id);
  const auto first_entry = [](CompileResult& r) -> ManifestEntry& { return r.manifest.begin()->second.begin()->second; };
  const std::pair<const char*, std::function<void(CompileResult&)>> edits[] = {
      {"as compiled", [](CompileResult&) {}},
      {"schema", [](CompileResult& r) { r.schema_version = 2; }},
      {"compiler", [](CompileResult& r) { r.compiler_version = "0.1.0 "; }},
      {"formats revision", [](CompileResult& r) { r.formats_revision = std::string(64, 'a'); }},
      {"manifest locale", [](CompileResult& r) {
         const LocaleManifest english = r.manifest.at("en");
         for (const auto& [output, entry] : english) r.manifest.set("EN", output, entry);
       }},
      {"missing bundle", [&](CompileResult& r) { first_entry(r).bundle_locale = "fr"; }},
      {"contract", [&](CompileResult& r) { first_entry(r).edit_parameters().contract.emplace("x", "int"); }},
      {"ownership", [&](CompileResult& r) { first_entry(r).selected_path = {}; }},
      {"bundle locale", [](CompileResult& r) { r.artifacts.emplace("e", "x = y\n"); }},
      {"syntax", [](CompileResult& r) { r.artifacts.at("en") += "broken = {\n"; }},
      {"conflict", [&](CompileResult& r) { r.artifacts.at("en") += bye_id + " = again\n"; }},
      {"no value",
       [&](CompileResult& r) { drop_value(r.artifacts.at("en"), std::string(first_entry(r).internal_id)); }},
      // Places that disagree with the texts, or that are too few to be
      // every entry's, are checked and passed over.
      {"places shifted", [](CompileResult& r) { change_places(r, [](auto& p) { for (auto& x : p) ++x; }); }},
      {"places reversed",
       [](CompileResult& r) { change_places(r, [](auto& p) { std::reverse(p.begin(), p.end()); }); }},
      {"places out of range", [](CompileResult& r) { change_places(r, [](auto& p) { p.assign(p.size(), ~0u); }); }},
      {"places too few", [](CompileResult& r) { change_places(r, [](auto& p) { p.pop_back(); }); }},
      {"places shifted, no value", [&](CompileResult& r) {
         change_places(r, [](auto& p) { for (auto& x : p) x = x == 0 ? 1 : x - 1; });
         drop_value(r.artifacts.at("en"), std::string(first_entry(r).internal_id));
       }},
      {"empty", [](CompileResult& r) {
         r.artifacts.clear();
         r.manifest.clear();
       }},
  };
  for (const auto& [name, edit] : edits) {
    CompileResult edited = base;
    edit(edited);
    std::string text;
    write_revised_compile_result_json(edited, text);
    EXPECT_EQ(outcome(load_written_artifact(std::move(edited))), outcome(load_compiled_artifact(text))) << name;
  }

  // The untouched project loads, with every output and its fallback.
  CompileResult result = base;
  std::string text;
  write_revised_compile_result_json(result, text);
  const std::string loaded = outcome(load_written_artifact(std::move(result)));
  EXPECT_NE(loaded.find(" de/bye=en:"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find(" de/hello.title=de:"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("(missing)"), std::string::npos) << loaded;
}

TEST(WrittenArtifactLoad, ConflictsAreNamed) {
  CompileResult result = compiled();
  const std::string id(result.manifest.at("en").at("bye").internal_id);
  result.artifacts.at("en") += id + " = twice\n-t = a\n-t = b\n";
  std::string text;
  write_revised_compile_result_json(result, text);
  const std::string failure = outcome(load_written_artifact(std::move(result)));
  EXPECT_EQ(failure, "I18N_ARTIFACT_CONFLICT artifact resource conflict: duplicate message " + id +
                         "; duplicate term -t");
}

// The entries of one output share their record; a contract
// that conflicts in any locale's entry is found, whichever locale comes
// first.
// A record of its own for one entry of an output, in the first locale or
// in a later one after the record the others share passed its checks.
TEST(WrittenArtifactLoad, ConflictingContractOrOwnershipInAnyLocale) {
  const std::string ownership = "I18N_ARTIFACT_MANIFEST manifest output hello has incomplete ownership metadata";
  const std::pair<std::function<void(OutputRecord&)>, std::string> edits[] = {
      {[](OutputRecord& r) { r.parameters.contract.erase("name"); },
       "I18N_ARTIFACT_INTERFACE manifest output hello has conflicting contract metadata"},
      {[](OutputRecord& r) { r.owner = {}; }, ownership},
      {[](OutputRecord& r) { r.definition_end = r.definition_start; }, ownership},
  };
  for (const auto& [edit, expected] : edits) {
    for (const char* locale : {"de", "en"}) {
      CompileResult result = compiled();
      ASSERT_EQ(result.manifest.at("de").at("hello").record, result.manifest.at("en").at("hello").record);
      edit(result.manifest.at(locale).at("hello").edit());
      std::string text;
      write_revised_compile_result_json(result, text);
      EXPECT_EQ(outcome(load_compiled_artifact(text)), expected) << locale;
      EXPECT_EQ(outcome(load_written_artifact(std::move(result))), expected) << locale;
    }
  }
}

// Every entry's bundle locale is looked up by its text, whichever text the
// entry before named and wherever the entry's own text is kept: a missing
// bundle after entries that found theirs is reported, and a bundle named
// through another copy of its locale is found.
TEST(WrittenArtifactLoad, EachEntrysBundleLocaleIsFoundByItsText) {
  const std::string de_copy = "de";
  const std::string missing = "fr";
  const std::pair<const std::string*, std::string> cases[] = {
      {&missing, "I18N_ARTIFACT_MANIFEST manifest output hello.title selects missing bundle fr"},
      {&de_copy, ""},
  };
  for (const auto& [locale, failure] : cases) {
    CompileResult result = compiled();
    const LocaleManifest& de = result.manifest.at("de");
    ASSERT_EQ(de.size(), 3u);
    ASSERT_EQ(de.at("bye").bundle_locale, "en");
    ASSERT_EQ(de.at("hello").bundle_locale, "de");
    result.manifest.at("de").at("hello.title").bundle_locale = *locale;
    std::string text;
    write_revised_compile_result_json(result, text);
    const std::string from_text = outcome(load_compiled_artifact(text));
    const std::string written = outcome(load_written_artifact(std::move(result)));
    EXPECT_EQ(written, from_text) << *locale;
    if (!failure.empty()) {
      EXPECT_EQ(written, failure);
    } else {
      EXPECT_NE(written.find(" de/hello.title=de:"), std::string::npos) << written;
      EXPECT_EQ(written.find("(missing)"), std::string::npos) << written;
    }
  }
}

// Of several entries whose internal messages are missing, in different
// bundles, the first in manifest order (locale, then output) is reported:
// de/hello (in the de bundle) before en/hello (in the en bundle, which
// de/bye selects first).
TEST(WrittenArtifactLoad, FirstMissingInternalMessageInManifestOrder) {
  CompileResult result = compiled();
  ASSERT_EQ(result.manifest.at("de").begin()->first, "bye");
  ASSERT_EQ(result.manifest.at("de").at("bye").bundle_locale, "en");
  const std::string de_hello(result.manifest.at("de").at("hello").internal_id);
  for (const auto& [locale, id] : {std::pair<std::string, std::string>{"de", de_hello},
                                   {"en", std::string(result.manifest.at("en").at("hello").internal_id)}}) {
    std::string& text = result.artifacts.at(locale);
    const size_t at = text.find(id + " = ");
    ASSERT_NE(at, std::string::npos) << locale;
    text.insert(at + id.size(), "x");
  }
  std::string text;
  write_revised_compile_result_json(result, text);
  const std::string expected =
      "I18N_ARTIFACT_MANIFEST manifest output hello for de selects missing internal message " + de_hello;
  EXPECT_EQ(outcome(load_compiled_artifact(text)), expected);
  EXPECT_EQ(outcome(load_written_artifact(std::move(result))), expected);
}

// Within one bundle, a message found at its place without a value and a
// missing one (found at no place, then looked up by id) are reported in
// manifest order, whichever is met first: de/bye, which selects the
// English bundle, before en/hello.
TEST(WrittenArtifactLoad, MissingAndValuelessMessagesOfOneBundleInManifestOrder) {
  for (const bool bye_missing : {true, false}) {
    SCOPED_TRACE(bye_missing ? "bye missing, hello without a value" : "bye without a value, hello missing");
    CompileResult result = compiled();
    ASSERT_FALSE(result.manifest.message_places().empty());
    ASSERT_EQ(result.manifest.at("de").at("bye").bundle_locale, "en");
    const std::string bye(result.manifest.at("en").at("bye").internal_id);
    ASSERT_EQ(result.manifest.at("de").at("bye").internal_id, bye);
    const std::string hello(result.manifest.at("en").at("hello").internal_id);
    std::string& text = result.artifacts.at("en");
    const std::string& missing = bye_missing ? bye : hello;
    drop_value(text, bye_missing ? hello : bye);
    text.insert(text.find(missing + " = ") + missing.size(), "x");
    std::string written;
    write_revised_compile_result_json(result, written);
    const std::string expected =
        "I18N_ARTIFACT_MANIFEST manifest output bye for de selects missing internal message " + bye;
    EXPECT_EQ(outcome(load_compiled_artifact(written)), expected);
    EXPECT_EQ(outcome(load_written_artifact(std::move(result))), expected);
  }
}

// A syntax error in a bundle after the first is reported at offsets into
// that bundle's own text, and a later bundle that does not parse is
// reported rather than the missing message of an earlier one.
TEST(WrittenArtifactLoad, SyntaxErrorsAtOffsetsOfTheirBundleAndBeforeMissingMessages) {
  for (const bool earlier_message_missing : {false, true}) {
    SCOPED_TRACE(earlier_message_missing ? "an earlier bundle misses a message" : "no other fault");
    CompileResult result = compiled();
    ASSERT_EQ(result.artifacts.begin()->first, "de");
    if (earlier_message_missing) {
      const std::string de_hello(result.manifest.at("de").at("hello").internal_id);
      std::string& de = result.artifacts.at("de");
      const size_t at = de.find(de_hello + " = ");
      ASSERT_NE(at, std::string::npos);
      de.insert(at + de_hello.size(), "x");
    }
    std::string& en = result.artifacts.at("en");
    en += "broken = {\n";
    const std::string end = std::to_string(en.size());
    std::string text;
    write_revised_compile_result_json(result, text);
    const std::string expected =
        "I18N_ARTIFACT_SOURCE invalid linked artifact: Expected an inline expression at " + end + ".." + end;
    EXPECT_EQ(outcome(load_compiled_artifact(text)), expected);
    EXPECT_EQ(outcome(load_written_artifact(std::move(result))), expected);
  }
}

// The bundles and the manifest's internal ids read the compiled texts
// where the catalog keeps them, its one copy of them: a catalog moved away
// from the load that built it, the record and the text it came from gone,
// still formats.
TEST(WrittenArtifactLoad, MovedCatalogStillFormats) {
  for (const bool from_text : {true, false}) {
    std::optional<LoadedCatalog> kept;
    {
      CompileResult result = compiled();
      std::string text;
      write_revised_compile_result_json(result, text);
      auto loaded = from_text ? load_compiled_artifact(text) : load_written_artifact(std::move(result));
      ASSERT_TRUE(loaded.has_value()) << testing::describe(loaded.error());
      kept.emplace(std::move(*loaded));
      text.assign(text.size(), 'x');
    }
    const LoadedCatalog catalog = std::move(*kept);
    kept.reset();
    for (const auto& [locale, output, expected] : {std::tuple{"en", "bye", "Bye"}, {"de", "hello.title", "Gruß"}}) {
      const ManifestEntry& entry = catalog.manifest.at(locale).at(output);
      const vesk::fluent::FluentBundle& bundle = catalog.bundles.at(std::string(entry.bundle_locale));
      const vesk::fluent::Message* message = bundle.message(entry.internal_id);
      ASSERT_NE(message, nullptr) << output;
      const std::string_view kept_text = catalog.artifacts.at(std::string(entry.bundle_locale));
      bool in_a_part = false;
      for (size_t part = 0; part < catalog.compiled_text.parts(); ++part) {
        const std::string& kept = catalog.compiled_text.part(part);
        in_a_part = in_a_part || (kept_text.data() >= kept.data() &&
                                  kept_text.data() + kept_text.size() <= kept.data() + kept.size());
      }
      EXPECT_TRUE(in_a_part) << output << ": the catalog keeps a second copy of its compiled text";
      const auto inside_kept_text = [&](std::string_view view) {
        return view.data() >= kept_text.data() && view.data() + view.size() <= kept_text.data() + kept_text.size();
      };
      EXPECT_TRUE(inside_kept_text(message->id.name.text()))
          << output << ": the bundle reads a text the catalog does not keep";
      EXPECT_TRUE(inside_kept_text(entry.internal_id)) << output << ": the manifest keeps a copy of the internal id";
      std::vector<vesk::fluent::FormatError> errors;
      EXPECT_EQ(bundle.format_pattern(*message->value, vesk::fluent::FluentArgs(), errors), expected) << output;
      EXPECT_TRUE(errors.empty()) << output;
    }
  }
}

}  // namespace
}  // namespace tolvo::i18n
