// Message resolution on fixture catalogs: results, JSON, and the error table.
#include "tolvo_i18n/compiler/resolution.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog_fixture.h"
#include "tolvo_i18n/compiler/bundle_language.h"
#include "vesk_json/reader.h"
#include "vesk_json/writer.h"

namespace tolvo::i18n {
namespace {

using testing::entry;

// en-US is served by the bundle en; de by itself; broken rows name a missing
// bundle, a missing message and a message without value.
std::shared_ptr<const CompiledCatalogState> fixture_catalog() {
  testing::CatalogFixture fixture;
  // The contract asks for two arguments though the texts use only $name, so a call that gives just
  // one of them is refused by the contract before anything is formatted. ErrorTable expects both
  // names in its messages.
  const StringMap greeting_contract{{"count", "int"}, {"name", "str"}};
  // An attribute has a row of its own under "id.attribute": "greeting.title" leads to the separate
  // message tolvo-greeting-title, whose value is formatted, not to a Fluent attribute. Its
  // contract is empty although that of "greeting" is not.
  fixture.rows = {
      {"en-US", "greeting", entry("en", "tolvo-greeting", greeting_contract)},
      {"en-US", "greeting.title", entry("en", "tolvo-greeting-title")},
      {"en-US", "lines", entry("en", "tolvo-lines")},
      {"en-US", "missing", entry("en", "tolvo-missing-variable", {{"name", "str"}})},
      {"en-US", "doubling", entry("en", "tolvo-d30")},
      {"de", "greeting", entry("de", "tolvo-greeting", greeting_contract)},
      {"de", "no-bundle", entry("fr", "tolvo-greeting")},
      {"de", "no-message", entry("de", "tolvo-nowhere")},
      {"de", "no-value", entry("de", "tolvo-attributes-only")},
  };
  // Each message places the one before it twice: tolvo-d1 is "xx", tolvo-d2 is "xxxx", and
  // tolvo-d30 would be 2^30 letters. The formatter has to stop at its limit on placeables long
  // before that, which is the last row of ErrorTable.
  std::string doubling = "tolvo-d0 = x\n";
  for (int i = 1; i <= 30; ++i) {
    doubling += "tolvo-d" + std::to_string(i) + " = { tolvo-d" + std::to_string(i - 1) + " }{ tolvo-d" +
                std::to_string(i - 1) + " }\n";
  }
  // The contract of "missing" names only $name, so the unknown $missing gets past the argument
  // check and fails in the formatter. The second line of tolvo-lines is indented to continue the
  // value; Fluent drops that indent from the text.
  fixture.bundles = {
      {"en",
       "tolvo-greeting = Hello { $name }\n"
       "tolvo-greeting-title = Welcome\n"
       "tolvo-lines = One\n    Zwei é \"q\" \\\n"
       "tolvo-missing-variable = { $name } { $missing }\n" +
           doubling},
      {"de",
       "tolvo-greeting = Hallo { $name }\n"
       "tolvo-attributes-only =\n    .title = T\n"},
  };
  return testing::build_catalog(fixture);
}

const LoadedCatalog& catalog() {
  // Built at the first call and held to the end of the program, so the reference handed out stays
  // valid in all the tests that share it.
  static const std::shared_ptr<const CompiledCatalogState> state = fixture_catalog();
  return state->loaded;
}

constexpr std::string_view kGreetingArgs =
    R"({"count":{"type":"int","value":"3"},"name":{"type":"str","value":"Ann"}})";

// No attribute and an empty one differ: nullopt looks up "greeting", while "" looks up
// "greeting.". The result views `locale`, so the caller's text must outlive it.
std::expected<Resolution, I18nError> resolve(std::string_view locale, std::string_view id, std::string_view args = "{}",
                                             std::optional<std::string_view> attribute = std::nullopt) {
  return resolve_message_json(catalog(), locale, id, args, attribute);
}

TEST(Resolution, FormatsAndReportsTheServingTranslation) {
  auto served = resolve("en-US", "greeting", kGreetingArgs);
  ASSERT_TRUE(served) << served.error().message;
  EXPECT_EQ(served->text, "Hello Ann");
  // Compared byte for byte, so the order of the fields is fixed as well. The bundle en answers for
  // en-US, hence used_fallback is true; de answers for itself below and gives false.
  EXPECT_EQ(write_resolution_json(*served),
            R"({"text":"Hello Ann","requested_locale":"en-US","selected_locale":"en","owner":"app",)"
            R"("owner_source_locale":"en","selected_layer":"base","selected_path":"app/en/main.ftl",)"
            R"("used_fallback":true})");
  auto own = resolve("de", "greeting", kGreetingArgs);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->text, "Hallo Ann");
  EXPECT_FALSE(own->used_fallback);
  // Empty arguments pass here because the contract checked is that of the "greeting.title" row,
  // not that of "greeting".
  auto attribute = resolve("en-US", "greeting", "{}", "title");
  ASSERT_TRUE(attribute);
  EXPECT_EQ(attribute->text, "Welcome");
}

TEST(Resolution, JsonEscapesOnlyWhatItMustAndReadsBack) {
  auto lines = resolve("en-US", "lines");
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->text, "One\nZwei é \"q\" \\");
  const std::string json = write_resolution_json(*lines);
  // In the raw string, \n is a backslash and an n: the line break, the quotes and the backslash
  // are escaped, while é stays as its UTF-8 bytes.
  EXPECT_TRUE(json.starts_with(R"({"text":"One\nZwei é \"q\" \\",)")) << json;

  // Every output that resolves writes JSON that reads back to the same values
  // and writes again to the same bytes.
  for (const auto& [locale, outputs] : catalog().manifest) {
    for (const auto& [key, unused] : outputs) {
      const size_t dot = key.find('.');
      // The resolution views the locale it was asked for: pass the
      // manifest's own text, which outlives it.
      auto r = dot == std::string_view::npos ? resolve(locale, key, key == "greeting" ? kGreetingArgs : "{}")
                                             : resolve(locale, key.substr(0, dot), "{}", key.substr(dot + 1));
      // Outputs that cannot resolve are passed over: "missing" and the three "no-" rows lack what
      // they need, and "doubling" hits the placeable limit. The two greetings, "greeting.title"
      // and "lines" remain.
      if (!r) continue;
      const std::string written = write_resolution_json(*r);
      vesk::json::Reader reader(written, 8);
      std::string again;
      vesk::json::ObjectWriter object(again);
      object.begin();
      bool first = true;
      ASSERT_TRUE(reader.begin_object("an object"));
      // An empty key ends the loop. A read failure makes value() throw instead, so malformed JSON
      // fails the test rather than ending the loop early.
      while (auto name = reader.next_key(first).value()) {
        object.key(std::string(*name));
        // used_fallback is the one boolean; the other fields are read as strings. A new field of
        // another type needs a branch of its own here.
        if (*name == "used_fallback") {
          vesk::json::write_bool(again, reader.read_bool().value());
        } else {
          vesk::json::write_string(again, reader.read_string().value());
        }
      }
      object.end();
      EXPECT_EQ(again, written);
    }
  }
}

struct ErrorCase {
  const char* locale;
  const char* id;
  const char* args;
  // nullopt asks for the message itself; an empty string is an attribute with an empty name.
  std::optional<std::string_view> attribute;
  const char* code;
  const char* message;  // the whole message, or its start when `prefix`
  bool prefix = false;
};

TEST(Resolution, ErrorTable) {
  // Locales match exactly, so neither "en_US" nor "en-us" finds the rows of "en-US". Arguments
  // must form an object whose members are objects of type and value alone: a bare 5 and the
  // additional member "x" are both refused as JSON errors, before the names are compared with the
  // contract.
  const ErrorCase cases[] = {
      {"en_US", "greeting", "{}", std::nullopt, "I18N_OUTPUT_MISSING", R"(no compiled output "greeting" for "en_US")"},
      {"en-us", "greeting", "{}", std::nullopt, "I18N_OUTPUT_MISSING", R"(no compiled output "greeting" for "en-us")"},
      {"en-US", "greeting", "{}", "", "I18N_OUTPUT_MISSING", R"(no compiled output "greeting." for "en-US")"},
      {"en-US", "greeting", R"({"count":{"type":"int","value":"3"}})", std::nullopt, "I18N_ARGUMENT_SET",
       R"(message "greeting" expected args {"count", "name"}, got {"count"})"},
      {"en-US", "greeting", "{}", std::nullopt, "I18N_ARGUMENT_SET",
       R"(message "greeting" expected args {"count", "name"}, got {})"},
      {"en-US", "greeting", "", std::nullopt, "I18N_ARGUMENT_JSON", "invalid message args: ", true},
      {"en-US", "greeting", "[]", std::nullopt, "I18N_ARGUMENT_JSON", "invalid message args: ", true},
      {"en-US", "greeting", R"({"count":5})", std::nullopt, "I18N_ARGUMENT_JSON", "invalid message args: ", true},
      {"en-US", "greeting", R"({"count":{"type":"int","value":"3","x":"y"}})", std::nullopt, "I18N_ARGUMENT_JSON",
       "invalid message args: ", true},
      {"de", "no-bundle", "{}", std::nullopt, "I18N_ARTIFACT_BUNDLE", "manifest points to a missing bundle"},
      {"de", "no-message", "{}", std::nullopt, "I18N_ARTIFACT_MESSAGE", "manifest points to a missing message"},
      {"de", "no-value", "{}", std::nullopt, "I18N_ARTIFACT_VALUE", "linked internal message has no value"},
      {"en-US", "missing", R"({"name":{"type":"str","value":"x"}})", std::nullopt, "I18N_FORMAT",
       "message format failed: [Unknown variable: $missing]"},
      {"en-US", "doubling", "{}", std::nullopt, "I18N_FORMAT", "message format failed: [Too many placeables", true},
  };
  for (const ErrorCase& c : cases) {
    auto r = resolve(c.locale, c.id, c.args, c.attribute);
    ASSERT_FALSE(r) << c.locale << " " << c.id << " " << c.args;
    EXPECT_EQ(r.error().code, c.code) << c.id << " " << c.args;
    // The rows with `prefix` set end in detail from the JSON reader or the formatter, so only the
    // start of their message is fixed.
    if (c.prefix) {
      EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, c.message);
    }
    // A resolution error concerns a lookup or a call, not a place in a source file, so it carries
    // no location.
    EXPECT_FALSE(r.error().path || r.error().start || r.error().line || r.error().message_id);
  }
}

// A reader that recursed once per bracket could exhaust the stack on 100,000 of them. The first
// input nests where the argument object should start, the second inside the value of a member, so
// both places must end in an ordinary error.
TEST(Resolution, HostileArgumentsFailCleanly) {
  auto deep = resolve("en-US", "greeting", std::string(100000, '['));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().code, "I18N_ARGUMENT_JSON");
  auto deep_objects = resolve("en-US", "greeting", R"({"a":)" + std::string(100000, '['));
  ASSERT_FALSE(deep_objects);
  EXPECT_EQ(deep_objects.error().code, "I18N_ARGUMENT_JSON");
}

TEST(Resolution, DiagnosticJsonOfAResolutionError) {
  auto r = resolve("en_US", "greeting");
  ASSERT_FALSE(r);
  std::string json;
  write_i18n_error_json(r.error(), json);
  // Absent fields are written as null and an empty list as [], so a consumer finds the same keys
  // whatever the error holds.
  EXPECT_EQ(json,
            R"({"code":"I18N_OUTPUT_MISSING","message":"no compiled output \"greeting\" for \"en_US\"",)"
            R"("path":null,"start":null,"end":null,"line":null,"column":null,"message_id":null,"related":[]})");
}

// A plain language identifier comes back in canonical case: "en-latn-us" gives "en-Latn-US".
// Extensions (-u-) and private use (-x-) are refused. An underscore does not separate subtags, so
// "en_US" fails as one bad language subtag, while "en--US" has an empty subtag.
TEST(BundleLanguage, LanguageIdentifierOrParserError) {
  EXPECT_EQ(bundle_language_identifier("en-latn-us").value(), "en-Latn-US");
  EXPECT_EQ(bundle_language_identifier("sr-Latn-RS-ekavsk").value(), "sr-Latn-RS-ekavsk");
  EXPECT_EQ(bundle_language_identifier("en-US-u-ca-buddhist").error(), "Parser error: Invalid subtag");
  EXPECT_EQ(bundle_language_identifier("en-x-private").error(), "Parser error: Invalid subtag");
  EXPECT_EQ(bundle_language_identifier("en_US").error(), "Parser error: The given language subtag is invalid");
  EXPECT_EQ(bundle_language_identifier("en--US").error(), "Parser error: Invalid subtag");
}

}  // namespace
}  // namespace tolvo::i18n

namespace tolvo::i18n {
namespace {

TEST(Resolution, DiagnosticJsonKeepsRelatedLocationsInOrder) {
  I18nError error("I18N_DUPLICATE_MESSAGE", "message \"a\" is defined twice");
  // The numbers are start, end, line and column. The start of 0 must be written as 0, not as null
  // like an absent field.
  error.related.push_back({"previous definition is here", "a.ftl", 0, 1, 1, 1});
  error.related.push_back({"and here", "b.ftl", 5, 6, 2, 3});
  std::string json;
  write_i18n_error_json(error, json);
  EXPECT_TRUE(json.ends_with(
      R"("related":[{"message":"previous definition is here","path":"a.ftl","start":0,"end":1,"line":1,"column":1},)"
      R"({"message":"and here","path":"b.ftl","start":5,"end":6,"line":2,"column":3}]})"))
      << json;
}

// The manifest index answers as the maps do, for keys that differ by a
// prefix, a suffix or the locale alone, beside a locale without outputs,
// also after the catalog moved; a
// catalog whose index is not built builds it at its first lookup.
TEST(Resolution, ManifestIndexFindsWhatTheMapsHold) {
  // Inside this test the name hides the function catalog(), so the shared fixture is neither used
  // nor changed.
  LoadedCatalog catalog;
  const char* const locales[] = {"en", "en-US", "de"};
  const char* const keys[] = {"a", "ab", "a.b", "b", "ba", "message-10", "message-1"};
  for (size_t l = 0; l < std::size(locales); ++l) {
    for (size_t k = 0; k < std::size(keys); ++k) {
      // "en" lacks "a", "b" and "message-1"; "en-US" lacks "a.b" and "message-10"; "de" lacks "ab"
      // and "ba". A key absent from one locale is thus held by another, and an index that ignored
      // the locale would be caught.
      if ((l + k) % 3 == 0) continue;  // some pairs are absent
      ManifestEntry entry;
      const std::string id = std::string(locales[l]) + "/" + keys[k];
      entry.internal_id = id;
      catalog.manifest.set(locales[l], keys[k], entry);
    }
  }
  // A locale of more outputs than the index places at once.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("m" + std::to_string(i));
  for (const std::string& key : many) {
    ManifestEntry entry;
    const std::string id = "fr/" + key;
    entry.internal_id = id;
    catalog.manifest.set("fr", key, entry);
  }
  // A locale without outputs between two that have some.
  catalog.manifest["es"];
  LoadedCatalog plain;
  // The copy is taken before the index is built and before `catalog` is moved from, so `plain`
  // holds the same outputs with no index yet.
  plain.manifest = catalog.manifest;
  catalog.manifest_index.build(catalog.manifest);
  const LoadedCatalog moved = std::move(catalog);
  ASSERT_TRUE(moved.manifest_index.built());
  ASSERT_FALSE(plain.manifest_index.built());
  // "message-" and "a." are only prefixes of held keys, and "m40" is one past the last of the
  // many.
  std::vector<std::string_view> sought = {"a", "ab", "a.b", "b", "ba", "message-10", "message-1", "message-", "a."};
  sought.insert(sought.end(), many.begin(), many.end());
  sought.push_back("m40");
  // `plain` is not const and `moved` is; the cast gives both pointers the one type that the braced
  // list needs.
  for (const LoadedCatalog* c : {&moved, static_cast<const LoadedCatalog*>(&plain)}) {
    for (std::string_view locale : {"en", "en-US", "de", "es", "fr", "EN", ""}) {
      for (std::string_view key : sought) {
        auto found = find_output(*c, locale, key);
        const auto outputs = c->manifest.find(locale);
        const bool held = outputs != c->manifest.end() && outputs->second.contains(key);
        ASSERT_EQ(found.has_value(), held) << locale << " " << key;
        if (held) {
          EXPECT_EQ((*found)->internal_id, std::string(locale) + "/" + std::string(key));
          // The address is compared too: the lookup must give the manifest's own entry, not a
          // copy, nor an entry of the catalog that was moved from.
          EXPECT_EQ(*found, &c->manifest.find(locale)->second.find(key)->second);
        }
      }
    }
  }
  EXPECT_TRUE(plain.manifest_index.built());
}

// Indexes of many sizes, full to their limit: some of their probes run
// past the last slot to the first, and every output is still found.
TEST(Resolution, ManifestIndexOfAnySizeFindsEveryOutput) {
  Manifest manifest;
  LocaleManifest& outputs = manifest.add_locale("en");
  std::vector<std::string> names;
  for (int i = 0; i < 4000; ++i) names.push_back("m" + std::to_string(i));
  // add_in_order takes keys in sorted order, and text order is not number order: the list starts
  // m0, m1, m10, m100, m1000.
  std::sort(names.begin(), names.end());
  size_t count = 0;
  for (const size_t size : {1, 15, 100, 333, 1000, 1500, 2048, 2500, 3001, 4000}) {
    // The manifest only grows: going from 15 to 100 adds names[15] to names[99]. A new index is
    // then built over all of it.
    for (; count < size; ++count) manifest.add_in_order(outputs, names[count], ManifestEntry{});
    ManifestIndex index;
    index.build(manifest);
    for (size_t i = 0; i < count; ++i) {
      // Names were added in sorted order, so output i of the locale is names[i], and the index
      // must point at that very entry.
      ASSERT_EQ(index.find("en", names[i]), &outputs.begin()[static_cast<std::ptrdiff_t>(i)].second)
          << names[i] << " of " << count;
    }
    EXPECT_EQ(index.find("en", "m4000"), nullptr);
    EXPECT_EQ(index.find("de", names[0]), nullptr);
  }
}

}  // namespace
}  // namespace tolvo::i18n
