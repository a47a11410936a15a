// The generated general-category tables against ICU's character types.
#include "vesk_unicode/general_category.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

namespace {

using vesk::GeneralCategory;

// Checks `vesk::general_category` twice over: one test sweeps U+0000 to U+10FFFF and compares each
// result with ICU's `u_charType`, the other pins fixed answers. This function joins the two sides
// by mapping ICU's enum to `GeneralCategory`, with Cn for a value it does not list. The sweep
// leaves out what ICU calls unassigned and two recategorised characters, so the second test has to
// cover such cases by hand.
GeneralCategory from_icu(int8_t type) {
  switch (static_cast<UCharCategory>(type)) {
    case U_UPPERCASE_LETTER: return GeneralCategory::Lu;
    case U_LOWERCASE_LETTER: return GeneralCategory::Ll;
    case U_TITLECASE_LETTER: return GeneralCategory::Lt;
    case U_MODIFIER_LETTER: return GeneralCategory::Lm;
    case U_OTHER_LETTER: return GeneralCategory::Lo;
    case U_NON_SPACING_MARK: return GeneralCategory::Mn;
    case U_COMBINING_SPACING_MARK: return GeneralCategory::Mc;
    case U_ENCLOSING_MARK: return GeneralCategory::Me;
    case U_DECIMAL_DIGIT_NUMBER: return GeneralCategory::Nd;
    case U_LETTER_NUMBER: return GeneralCategory::Nl;
    case U_OTHER_NUMBER: return GeneralCategory::No;
    case U_CONNECTOR_PUNCTUATION: return GeneralCategory::Pc;
    case U_DASH_PUNCTUATION: return GeneralCategory::Pd;
    case U_START_PUNCTUATION: return GeneralCategory::Ps;
    case U_END_PUNCTUATION: return GeneralCategory::Pe;
    case U_INITIAL_PUNCTUATION: return GeneralCategory::Pi;
    case U_FINAL_PUNCTUATION: return GeneralCategory::Pf;
    case U_OTHER_PUNCTUATION: return GeneralCategory::Po;
    case U_MATH_SYMBOL: return GeneralCategory::Sm;
    case U_CURRENCY_SYMBOL: return GeneralCategory::Sc;
    case U_MODIFIER_SYMBOL: return GeneralCategory::Sk;
    case U_OTHER_SYMBOL: return GeneralCategory::So;
    case U_SPACE_SEPARATOR: return GeneralCategory::Zs;
    case U_LINE_SEPARATOR: return GeneralCategory::Zl;
    case U_PARAGRAPH_SEPARATOR: return GeneralCategory::Zp;
    case U_CONTROL_CHAR: return GeneralCategory::Cc;
    case U_FORMAT_CHAR: return GeneralCategory::Cf;
    case U_SURROGATE: return GeneralCategory::Cs;
    case U_PRIVATE_USE_CHAR: return GeneralCategory::Co;
    default: return GeneralCategory::Cn;
  }
}

TEST(GeneralCategory, AgreesWithIcuOnEveryCharacterItAssigns) {
  int compared = 0;
  // The bound is inclusive, and surrogates and private-use code points take part, since ICU gives
  // them categories of their own.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const int8_t type = u_charType(static_cast<UChar32>(cp));
    // Characters ICU does not assign may have been assigned since its version.
    if (type == U_UNASSIGNED) continue;
    // Recategorised since ICU's version: from Ll and from Mn.
    if (cp == 0x0295 || cp == 0x1171E) continue;
    // Counted after both skips, so the total holds only code points that reach the assertion.
    ++compared;
    // ASSERT ends the test at the first mismatch; EXPECT could print a failure for each of a very
    // long run of code points.
    ASSERT_EQ(vesk::general_category(cp), from_icu(type)) << std::hex << "U+" << static_cast<uint32_t>(cp);
  }
  // Guards against a hollow pass: if ICU reported nearly everything as unassigned, the loop would
  // skip it all and no assertion would fail.
  EXPECT_GT(compared, 280000);
}

TEST(GeneralCategory, NewerCharactersAndLimits) {
  EXPECT_EQ(vesk::general_category(0x0295), GeneralCategory::Lo);  // was Ll
  EXPECT_EQ(vesk::general_category(0x1171E), GeneralCategory::Mc);
  EXPECT_EQ(vesk::general_category(0x088F), GeneralCategory::Lo);  // assigned in Unicode 17.0
  EXPECT_EQ(vesk::general_category(0x1ACF), GeneralCategory::Mn);  // assigned in Unicode 17.0
  EXPECT_EQ(vesk::general_category(0x10D50), GeneralCategory::Lu);  // assigned in Unicode 16.0
  EXPECT_EQ(vesk::general_category(0x0378), GeneralCategory::Cn);
  // A noncharacter, so Cn, although U+10FFFD two places below it is private use.
  EXPECT_EQ(vesk::general_category(0x10FFFF), GeneralCategory::Cn);
  EXPECT_EQ(vesk::general_category(0x10FFFD), GeneralCategory::Co);
  // One past the last code point: the lookup must still answer Cn.
  EXPECT_EQ(vesk::general_category(0x110000), GeneralCategory::Cn);
}

}  // namespace
