// The manifest's flat storage: bulk building in any order, lookups, copies
// and the store that keeps its texts.
#include "tolvo_i18n/compiler/manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "tolvo_i18n/compiler/compile_result.h"

namespace tolvo::i18n {
namespace {

// locale -> output -> internal id: the model of a manifest.
using Model = std::map<std::string, std::map<std::string, std::string>>;

Model model_of(const Manifest& manifest) {
  Model out;
  for (const auto& [locale, outputs] : manifest) {
    auto& entries = out[std::string(locale)];
    for (const auto& [name, entry] : outputs) entries[std::string(name)] = std::string(entry.internal_id);
  }
  return out;
}

// Bulk building agrees with assigning each entry in turn into ordered maps,
// a locale given again replacing what it held, for random orders and
// repeats; lookups find exactly what the model holds.
TEST(Manifest, BulkBuildingAgreesWithOrderedMaps) {
  std::mt19937 random(7);
  const char* const locales[] = {"en", "de", "en-US", "fr"};
  const char* const names[] = {"a", "a.b", "ab", "b", "message-1", "message-10", "z"};
  for (int round = 0; round < 200; ++round) {
    Manifest manifest;
    Model model;
    const int locale_count = 1 + static_cast<int>(random() % 6);
    for (int l = 0; l < locale_count; ++l) {
      const std::string locale = locales[random() % std::size(locales)];
      LocaleManifest& outputs = manifest.add_locale(locale);
      auto& modelled = model[locale];
      modelled.clear();
      const int entry_count = static_cast<int>(random() % 10);
      for (int e = 0; e < entry_count; ++e) {
        const std::string name = names[random() % std::size(names)];
        const std::string id = locale + "/" + name + "/" + std::to_string(e);
        ManifestEntry entry;
        entry.internal_id = manifest.keep(id);
        manifest.add(outputs, manifest.intern(name), entry);
        modelled[name] = id;
      }
    }
    manifest.finish();
    ASSERT_EQ(model_of(manifest), model) << round;
    for (const char* locale : locales) {
      const auto found = manifest.find(locale);
      ASSERT_EQ(found != manifest.end(), model.contains(locale)) << locale;
      if (found == manifest.end()) continue;
      for (const char* name : names) {
        const auto entry = found->second.find(name);
        ASSERT_EQ(entry != found->second.end(), model[locale].contains(name)) << locale << " " << name;
        if (entry != found->second.end()) {
          EXPECT_EQ(entry->second.internal_id, model[locale][name]);
        }
      }
    }
  }
}

// Entries set from texts that die at once, and copies of the manifest,
// hold texts of their own: a copy outlives its original, and the texts
// survive a move and more texts than one chunk holds.
TEST(Manifest, TextsAreOwnedByEachCopy) {
  std::optional<Manifest> original(std::in_place);
  std::string long_path(300000, 'p');
  for (int i = 0; i < 3000; ++i) {
    std::string locale = i % 2 == 0 ? "en" : "de";
    std::string name = "message-" + std::to_string(i);
    std::string id = "tolvo-" + std::to_string(i * 7919);
    ManifestEntry entry;
    entry.edit().owner = locale;
    entry.bundle_locale = locale;
    entry.internal_id = id;
    entry.selected_path = i == 1500 ? std::string_view(long_path) : std::string_view(name);
    original->set(locale, name, entry);
    locale.assign(locale.size(), 'x');
    name.assign(name.size(), 'x');
    id.assign(id.size(), 'x');
  }
  long_path.assign(long_path.size(), 'x');
  Manifest copy = *original;
  original.reset();
  const Manifest moved = std::move(copy);
  ASSERT_EQ(moved.size(), 2u);
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "message-" + std::to_string(i);
    const ManifestEntry& entry = moved.at(i % 2 == 0 ? "en" : "de").at(name);
    EXPECT_EQ(entry.owner(), i % 2 == 0 ? "en" : "de");
    EXPECT_EQ(entry.internal_id, "tolvo-" + std::to_string(i * 7919));
    EXPECT_EQ(entry.selected_path, i == 1500 ? std::string(300000, 'p') : name);
  }
}

// An entry's text orders and finds keys as its view does, from either side
// of a comparison (the loader looks bundle locales up with it); a text of
// 4 GB or more, whose size it cannot hold, stops.
TEST(EntryText, ComparesAsItsViewAndHoldsSizesBelow4GB) {
  const std::map<std::string, int, std::less<>> keys = {{"de", 1}, {"de-AT", 2}, {"en", 3}};
  for (const auto& [key, value] : keys) {
    const EntryText text(key);
    EXPECT_EQ(keys.find(text)->second, value) << key;
    EXPECT_EQ(text, key);
    EXPECT_EQ(std::string_view("de-A") < text, std::string_view("de-A") < key) << key;
    EXPECT_EQ(text < std::string_view("de-A"), key < "de-A") << key;
  }
  EXPECT_EQ(keys.find(EntryText("d")), keys.end());
  EXPECT_TRUE(EntryText().empty());
  const std::string_view huge(keys.begin()->first.data(), size_t{1} << 32);
  EXPECT_EQ(vesk_test::stop_message([&] { (void)EntryText(huge); }), "manifest text of 4 GB or more");
  EXPECT_EQ(EntryText(huge.substr(0, UINT32_MAX)).size(), UINT32_MAX);
}

// Interned texts are one copy per value; kept texts are always new.
TEST(TextStore, InternsOncePerValue) {
  TextStore store;
  const std::string en = "en";
  const std::string_view first = store.intern(en);
  EXPECT_EQ(first, "en");
  EXPECT_NE(first.data(), en.data());
  EXPECT_EQ(store.intern(std::string("en")).data(), first.data());
  EXPECT_NE(store.intern("de").data(), first.data());
  EXPECT_NE(store.keep("en").data(), first.data());
  EXPECT_TRUE(store.intern("").empty());
}

// An artifact whose manifest keys are out of order or repeated reads as
// ordered maps would hold it: sorted, the later of two keys winning, a
// locale given twice keeping only its later entries.
TEST(Manifest, ReaderSortsAndKeepsTheLaterKey) {
  const std::string entry_b =
      R"({"owner":"p","owner_source_locale":"en","definition_path":"m.ftl","definition_start":0,)"
      R"("definition_end":1,"definition_line":1,"definition_column":1,"bundle_locale":"en","internal_id":"ID",)"
      R"("contract":{},"interface":{},"selected_layer":"base","selected_path":"m.ftl"})";
  const auto with_id = [&](std::string_view id) {
    std::string text = entry_b;
    text.replace(text.find("ID"), 2, id);
    return text;
  };
  const std::string text = R"({"en":{"z":)" + with_id("z1") + R"(,"a":)" + with_id("a1") + R"(,"z":)" + with_id("z2") +
                           R"(},"de":{"x":)" + with_id("x1") + R"(},"de":{"y":)" + with_id("y1") + "}}";
  vesk::json::Reader reader(text, 16);
  auto read = read_definitions(reader);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(model_of(*read), (Model{{"de", {{"y", "y1"}}}, {"en", {{"a", "a1"}, {"z", "z2"}}}}));
  EXPECT_EQ(read->at("en").begin()->first, "a");
}

}  // namespace
}  // namespace tolvo::i18n
