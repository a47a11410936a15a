// The placeable count reads the plural rules the runtime selects with.
#include "tolvo_i18n/compiler/placeable_count.h"

#include <gtest/gtest.h>

#include <string>

#include "project_fixture.h"
#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/locale_bundle.h"
#include "tolvo_i18n/compiler/resolution.h"

namespace tolvo::i18n {
namespace {

PluralRulesLoader icu_loader = nullptr;

// Every locale selects by the rules of ru, in which 3 is few.
std::expected<std::shared_ptr<const PluralRuleSet>, std::string> russian_rules(const LocaleId&, bool ordinal) {
  return icu_loader(*parse_locale_strict("ru"), ordinal);
}

// An en message whose only cheap variant is [few], which no integer takes
// in en, and its format with 3.
std::expected<std::string, I18nError> compile_and_format() {
  std::string dear;
  for (uint64_t i = 0; i <= kFormattablePlaceables; ++i) dear += "{ \"a\" }";
  testing::Project project;
  project.package("pkg").catalog("en.ftl", "pkg", "en",
                                 "# @param {int} $n - n\nm = { $n ->\n    [few] x\n   *[other] " + dear + "\n}\n");
  CompilerState state;
  auto result = compile_catalog_graph(state, std::move(project.request()));
  if (!result) return std::unexpected(result.error());
  auto loaded = load_written_artifact(std::move(*result));
  if (!loaded) return std::unexpected(loaded.error());
  auto resolved = resolve_message_json(*loaded, "en", "m", R"({"n":["int","3"]})", std::nullopt);
  if (!resolved) return std::unexpected(resolved.error());
  return resolved->text;
}

TEST(PlaceableCount, FollowsAReplacedPluralRulesLoader) {
  const auto own = compile_and_format();
  ASSERT_FALSE(own.has_value());
  EXPECT_EQ(own.error().code, "I18N_REFERENCE_EXPANSION");

  icu_loader = replace_plural_rules_loader(russian_rules);
  const auto replaced = compile_and_format();
  replace_plural_rules_loader(icu_loader);
  ASSERT_TRUE(replaced.has_value()) << testing::describe(replaced.error());
  EXPECT_EQ(*replaced, "x");
}

}  // namespace
}  // namespace tolvo::i18n
