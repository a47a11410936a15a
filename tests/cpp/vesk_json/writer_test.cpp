// The canonical writer: string escapes, integers and objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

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

// Numbers below 10^8 are made eight digits at a time, larger ones digit by
// digit: every count of digits, either side of each power of ten, matches
// the standard library's decimal text.
TEST(JsonWriter, IntegersOfEveryLength) {
  std::vector<uint64_t> values = {0, 1, 9, 10, 99, 100, 907, 1000, 4096, 10010, 12345678, 99999999, 100000000,
                                  100000001, 1234567890123ULL, std::numeric_limits<uint64_t>::max()};
  for (uint64_t power = 10; power <= 1'000'000'000'000'000'000ULL; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, 2 * power - 1, 9 * power + power / 2});
  }
  for (const uint64_t value : values) {
    char digits[kU64Bound + 1];
    std::fill(std::begin(digits), std::end(digits), '#');
    const char* end = write_u64_to(digits, value);
    EXPECT_EQ(std::string_view(digits, end), std::to_string(value));
    EXPECT_EQ(digits[kU64Bound], '#') << value;
    std::string appended = "x";
    write_u64(appended, value);
    EXPECT_EQ(appended, "x" + std::to_string(value));
  }
}

// The escapes of JSON spelled out byte by byte, as the reference for texts
// long enough to be scanned many bytes at a time.
std::string escaped_by_byte(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char unicode[7];
          std::snprintf(unicode, sizeof unicode, "\\u%04x", static_cast<unsigned char>(c));
          out += unicode;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Each byte that needs an escape, and some that do not, at every position
// of texts around the scan's block sizes and of short ones, alone and in
// runs; both writers give the reference bytes, and the bounded one stays
// inside its room.
TEST(JsonWriter, EscapesAtEveryPositionOfLongTexts) {
  const char specials[] = {'\n', '"', '\\', '\x01', '\x1f', '\0', ' ', '\x7f', '\xc3', '~'};
  std::vector<std::string> texts;
  for (size_t size :
       {1, 2, 3, 4, 5, 7, 8, 9, 14, 15, 16, 17, 18, 25, 31, 32, 33, 40, 47, 64, 100, 127, 128, 129, 191, 192, 200}) {
    for (size_t at = 0; at < size; ++at) {
      for (const char special : specials) {
        std::string text(size, 'a');
        text[at] = special;
        texts.push_back(text);
        text.replace(at, size - at, size - at, special);  // a run to the end
        texts.push_back(text);
      }
    }
  }
  std::string mixed;
  for (int i = 0; i < 300; ++i) mixed += static_cast<char>(i % 7 == 0 ? '\n' : (i % 11 == 0 ? '"' : 'x' + i % 3));
  texts.push_back(mixed);
  texts.emplace_back(64, '\x02');
  texts.emplace_back(300, '\x02');  // every byte escaped: the room filled to its end
  // Escapes from none to every byte of a 64-byte block, and blocks across
  // the end of the text.
  std::string dense;
  for (int i = 0; i < 2000; ++i) dense += (i * i) % (1 + i / 100) == 0 ? '\n' : static_cast<char>('a' + i % 26);
  texts.push_back(dense);
  for (const std::string& text : texts) {
    const std::string expected = escaped_by_byte(text);
    ASSERT_EQ(written(text), expected);
    constexpr size_t kGuard = 32;
    std::string room(string_bound(text.size()) + kGuard, '#');
    const char* end = write_string_to(room.data(), text);
    ASSERT_EQ(std::string_view(room.data(), end), expected);
    ASSERT_EQ(room.substr(room.size() - kGuard), std::string(kGuard, '#'));
  }
}

TEST(JsonWriter, ObjectSeparatesMembers) {
  std::string out = "[";
  ObjectWriter object(out);
  object.begin();
  write_u64(object.key("a"), 1);
  write_string(object.key("b\n"), "x");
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
