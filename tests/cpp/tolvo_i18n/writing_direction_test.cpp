// Script directions and the likely-script search.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <optional>
#include <string>
#include <string_view>

#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/writing_direction.h"

namespace tolvo::i18n {
namespace {

std::string direction_of_script(std::string_view script) {
  std::optional<WritingDirection> direction = script_direction(script);
  return direction ? std::string(direction_text(*direction)) : "none";
}

TEST(WritingDirection, ScriptLists) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // Both ends of both lists, and scripts newer than the linked ICU.
      {"Adlm", "rtl"}, {"Yezi", "rtl"}, {"Arab", "rtl"}, {"Hebr", "rtl"}, {"Gara", "rtl"}, {"Sidt", "rtl"},
      {"Aghb", "ltr"}, {"Zanb", "ltr"}, {"Latn", "ltr"}, {"Cyrl", "ltr"}, {"Berf", "ltr"}, {"Hans", "ltr"},
      // In neither list.
      {"Zyyy", "none"}, {"Zinh", "none"}, {"Zxxx", "none"}, {"Zzzz", "none"}, {"Brai", "none"},
      {"Qaaa", "none"}, {"Aaaa", "none"}, {"Zzzy", "none"}, {"", "none"},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(direction_of_script(script), expected) << script;
}

TEST(WritingDirection, ScriptListsAgreeWithIcu) {
  // Every script the linked ICU knows: where our lists give a direction, it
  // is ICU's; of the scripts in use that Unicode encodes, only the
  // common and inherited codes have none.
  int with_direction = 0;
  std::string without;
  for (int code = 0; code < u_getIntPropertyMaxValue(UCHAR_SCRIPT) + 1; ++code) {
    const char* name = uscript_getShortName(static_cast<UScriptCode>(code));
    if (name == nullptr) continue;
    std::optional<WritingDirection> direction = script_direction(name);
    if (!direction) {
      const UScriptUsage usage = uscript_getUsage(static_cast<UScriptCode>(code));
      if (usage != USCRIPT_USAGE_NOT_ENCODED && usage != USCRIPT_USAGE_UNKNOWN) {
        without += std::string(without.empty() ? "" : " ") + name;
      }
      continue;
    }
    ++with_direction;
    EXPECT_EQ(*direction == WritingDirection::kRightToLeft, uscript_isRightToLeft(static_cast<UScriptCode>(code)))
        << name;
  }
  EXPECT_GT(with_direction, 150);
  EXPECT_EQ(without, "Zyyy Zinh");
}

TEST(WritingDirection, LikelyScriptSearch) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // The own script decides.
      {"ar-Latn", "Latn"},
      {"und-Zyyy", "Zyyy"},
      {"az-Arab", "Arab"},
      // Language and region, then the language alone.
      {"az-IR", "Arab"},
      {"az", "Latn"},
      {"pa-PK", "Arab"},
      {"pa", "Guru"},
      {"en-EG", "Latn"},
      {"sr-ME", "Latn"},
      {"zh-TW", "Hant"},
      // The region alone, when the language has no entry or is und.
      {"und-EG", "Arab"},
      {"und-AQ", "Latn"},
      {"qaa-IL", "Hebr"},
      // Nothing to search by.
      {"und", ""},
      {"qaa", ""},
      {"und-1901", ""},
  };
  for (const auto& [input, expected] : cases) {
    auto locale = parse_locale_strict(input);
    ASSERT_TRUE(locale.has_value()) << input;
    EXPECT_EQ(likely_script(locale->id), expected) << input;
  }
}

}  // namespace
}  // namespace tolvo::i18n
