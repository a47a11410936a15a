// NFKC normalisation: compatibility characters fold, ASCII passes through.
#include <gtest/gtest.h>

#include "vesk_unicode/nfkc.h"

namespace {

TEST(Nfkc, FoldsCompatibilityFormsAndComposes) {
  const struct {
    const char* text;
    const char* nfkc;
  } cases[] = {
      {"", ""},
      {"item_2", "item_2"},
      {"\xEF\xAC\x81le", "file"},                 // U+FB01 LATIN SMALL LIGATURE FI
      {"\xEF\xBC\xA1\xEF\xBD\x82", "Ab"},         // full-width A and b
      {"e\xCC\x81", "\xC3\xA9"},                  // e + combining acute composes to U+00E9
      {"\xE2\x84\x8C", "H"},                      // U+210C BLACK-LETTER CAPITAL H
      {"x\xC2\xB2", "x2"},                        // superscript two
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // already composed: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(vesk::to_nfkc(c.text), c.nfkc) << c.text;
}

TEST(Nfkc, AppendsAfterExistingText) {
  std::string out = "k:";
  vesk::append_nfkc("\xEF\xAC\x81", out);
  vesk::append_nfkc("x", out);
  EXPECT_EQ(out, "k:fix");
}

}  // namespace
