// The canonical writer: string escapes, integers and objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "vesk_json/writer.h"

namespace vesk::json {
namespace {

std::string written(std::string_view text) {
  std::string out;
  write_string(out, text);
  return out;
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndBytesBelowSpace) {
  const std::string text = std::string("\"\\\b\t\n\f\r\x01\x1f\x7f/") + "\xc3\xa9" + "\xe2\x80\xa8";
  EXPECT_EQ(written(text), std::string("\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\x7f/") + "\xc3\xa9\xe2\x80\xa8\"");
  EXPECT_EQ(written(""), "\"\"");
  EXPECT_EQ(written(std::string_view("a\0b", 3)), "\"a\\u0000b\"");
  EXPECT_EQ(written("\x0b\x1a"), "\"\\u000b\\u001a\"");
  EXPECT_EQ(written("\xf0\x9f\x98\x80 plain"), "\"\xf0\x9f\x98\x80 plain\"");
}

TEST(JsonWriter, IntegersAndLiterals) {
  std::string out;
  write_u64(out, 0);
  out += ',';
  write_u64(out, std::numeric_limits<uint64_t>::max());
  out += ',';
  write_i64(out, std::numeric_limits<int64_t>::min());
  out += ',';
  write_bool(out, true);
  out += ',';
  write_null(out);
  EXPECT_EQ(out, "0,18446744073709551615,-9223372036854775808,true,null");
}

// Writing into room made beforehand gives the bytes the appending writers
// give, within the stated bounds (a text of control bytes fills its bound).
TEST(JsonWriter, WritingIntoRoomGivesTheAppendedBytes) {
  const std::string texts[] = {"",
                               "plain text",
                               std::string("\"\\\b\t\n\f\r\x01\x1f\x7f/") + "\xc3\xa9",
                               std::string("\0\x01\x02\x1e", 4),
                               "tail escape\n"};
  for (const std::string& text : texts) {
    std::string room(string_bound(text.size()), '#');
    const char* end = write_string_to(room.data(), text);
    ASSERT_LE(end, room.data() + room.size()) << text;
    EXPECT_EQ(std::string_view(room.data(), end), written(text)) << text;
  }
  EXPECT_EQ(string_bound(4), written(std::string("\0\x01\x02\x1e", 4)).size());
  for (const uint64_t value : {uint64_t{0}, uint64_t{907}, std::numeric_limits<uint64_t>::max()}) {
    char digits[kU64Bound];
    std::string appended;
    write_u64(appended, value);
    EXPECT_EQ(std::string_view(digits, write_u64_to(digits, value)), appended);
  }
}

TEST(JsonWriter, ObjectSeparatesMembers) {
  std::string out = "[";
  ObjectWriter object(out);
  object.begin();
  EXPECT_FALSE(object.has_member());
  write_u64(object.key("a"), 1);
  write_string(object.key("b\n"), "x");
  EXPECT_TRUE(object.has_member());
  object.end();
  out += ',';
  ObjectWriter empty(out);
  empty.begin();
  empty.end();
  out += ']';
  EXPECT_EQ(out, "[{\"a\":1,\"b\\n\":\"x\"},{}]");
}

}  // namespace
}  // namespace vesk::json
