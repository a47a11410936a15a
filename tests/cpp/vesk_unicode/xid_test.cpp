// The generated XID tables against ICU's character properties.
#include "vesk_unicode/xid.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

namespace {

// Made identifier characters in Unicode 15.1 (Other_ID_Continue), after the
// version of the ICU this builds with.
bool continues_since_15_1(char32_t cp) { return cp == 0x200C || cp == 0x200D || cp == 0x30FB || cp == 0xFF65; }

TEST(Xid, AgreesWithIcuOnEveryCharacterItKnows) {
  int compared = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Characters ICU does not know were assigned after its Unicode version.
    if (u_charType(static_cast<UChar32>(cp)) == U_UNASSIGNED) continue;
    ++compared;
    ASSERT_EQ(vesk::is_xid_start(cp), static_cast<bool>(u_hasBinaryProperty(cp, UCHAR_XID_START)))
        << std::hex << "U+" << static_cast<uint32_t>(cp);
    ASSERT_EQ(vesk::is_id_start(cp), static_cast<bool>(u_hasBinaryProperty(cp, UCHAR_ID_START)))
        << std::hex << "U+" << static_cast<uint32_t>(cp);
    if (continues_since_15_1(cp)) continue;
    ASSERT_EQ(vesk::is_xid_continue(cp), static_cast<bool>(u_hasBinaryProperty(cp, UCHAR_XID_CONTINUE)))
        << std::hex << "U+" << static_cast<uint32_t>(cp);
    ASSERT_EQ(vesk::is_id_continue(cp), static_cast<bool>(u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE)))
        << std::hex << "U+" << static_cast<uint32_t>(cp);
  }
  EXPECT_GT(compared, 140000);
}

TEST(Xid, NewerCharactersAndLimits) {
  EXPECT_TRUE(vesk::is_xid_continue(0x200D));  // zero-width joiner, Unicode 15.1
  EXPECT_FALSE(vesk::is_xid_start(0x200D));
  EXPECT_TRUE(vesk::is_xid_start(0x10D50));    // Garay capital A, Unicode 16.0
  EXPECT_FALSE(vesk::is_xid_start(0x10D40));   // Garay digit zero ...
  EXPECT_TRUE(vesk::is_xid_continue(0x10D40));  // ... continues a name
  EXPECT_TRUE(vesk::is_xid_start(U'_') == false && vesk::is_xid_continue(U'_'));
  EXPECT_FALSE(vesk::is_xid_start(0x110000));
  EXPECT_FALSE(vesk::is_xid_continue(0xFFFFFFFF));
  EXPECT_FALSE(vesk::is_id_continue(0x110000));
}

// The ID sets hold the characters that NFKC keeps out of the XID sets.
TEST(Xid, IdSetsHoldWhatNfkcLeavesOut) {
  for (char32_t cp : {0x037A, 0x0E33, 0x309B, 0x309C, 0xFF9E, 0xFF9F, 0xFC5E}) {
    EXPECT_TRUE(vesk::is_id_start(cp)) << std::hex << static_cast<uint32_t>(cp);
    EXPECT_FALSE(vesk::is_xid_start(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
  EXPECT_TRUE(vesk::is_id_start(U'a') && !vesk::is_id_start(U'1') && vesk::is_id_continue(U'1'));
}

}  // namespace
