// The byte searches and the word scans: every path of the build against a
// byte-at-a-time reference, over random and real texts of every length up to
// 130 at every alignment, each text ending just before an unreadable page so
// that a read past its end stops the test.
#include "vesk_source_file/byte_search.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_source_file/word_scans.h"

namespace {

using vesk::ByteClass;
namespace paths = vesk::byte_search_paths;
namespace word_paths = vesk::word_scan_paths;

// The classes the callers search for, and a few shapes of range beside them.
constexpr ByteClass kJsonEscape = ByteClass::of("\"\\").plus_range(0x00, 0x1F);
constexpr ByteClass kJsonStop = ByteClass::of("\"\\").plus_range(0x00, 0x1F).plus_range(0x80, 0xFF);
constexpr ByteClass kIdentifier =
    ByteClass::of("_-").plus_range('a', 'z').plus_range('A', 'Z').plus_range('0', '9');
constexpr ByteClass kBlank = ByteClass::of(" \n\t\r\f");
constexpr ByteClass kEntryStart = ByteClass::of("-#").plus_range('a', 'z').plus_range('A', 'Z');
constexpr ByteClass kUnderscore = ByteClass::of("_");
constexpr ByteClass kHighRange = ByteClass{}.plus_range(0xC0, 0xFF);
constexpr ByteClass kMiddleRange = ByteClass{}.plus_range(0x7E, 0x82);
constexpr ByteClass kNothing = ByteClass{};

template <ByteClass kClass>
bool member(char c) {
  return kClass.contains(static_cast<unsigned char>(c));
}

// What each search must give, a byte at a time through ByteClass::contains.
struct Reference {
  template <ByteClass kClass, bool kMember>
  static size_t find(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
      if (member<kClass>(text[i]) == kMember) return i;
    return text.size();
  }
  template <ByteClass kFirst, ByteClass kSecond>
  static std::vector<size_t> pairs(std::string_view text) {
    std::vector<size_t> found;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (member<kFirst>(text[i]) && member<kSecond>(text[i + 1])) found.push_back(i);
    return found;
  }
  template <ByteClass kClass>
  static uint32_t mask16(const char* at) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= uint32_t{member<kClass>(at[i])} << i;
    return mask;
  }
};

std::string show(std::string_view text) {
  std::ostringstream out;
  for (unsigned char c : text) out << std::hex << static_cast<unsigned>(c) << ' ';
  return out.str();
}

template <class Path, ByteClass kClass>
void check_class(std::string_view text) {
  const char* data = text.data();
  const size_t n = text.size();
  for (size_t from : {size_t{0}, size_t{1}, n / 2, n}) {
    if (from > n) continue;
    ASSERT_EQ((Path::template find<kClass, true>(data, from, n)), (Reference::find<kClass, true>(text, from)))
        << Path::kName << " find from " << from << " in " << show(text);
    ASSERT_EQ((Path::template find<kClass, false>(data, from, n)), (Reference::find<kClass, false>(text, from)))
        << Path::kName << " find not from " << from << " in " << show(text);
  }
  ASSERT_EQ((Path::template all<kClass, true>(data, n)), (Reference::find<kClass, false>(text, 0) == n))
      << Path::kName << " all in " << show(text);
  ASSERT_EQ((Path::template all<kClass, false>(data, n)), (Reference::find<kClass, true>(text, 0) == n))
      << Path::kName << " none in " << show(text);
  std::vector<size_t> members;
  Path::template for_each<kClass>(data, n, [&](size_t i) { members.push_back(i); });
  std::vector<size_t> expected;
  for (size_t i = 0; i < n; ++i)
    if (member<kClass>(text[i])) expected.push_back(i);
  ASSERT_EQ(members, expected) << Path::kName << " for each in " << show(text);
  for (size_t i = 0; i + 16 <= n; ++i)
    ASSERT_EQ(Path::template mask16<kClass>(data + i), Reference::mask16<kClass>(data + i))
        << Path::kName << " mask at " << i << " of " << show(text);
}

template <class Path, ByteClass kFirst, ByteClass kSecond>
void check_pairs(std::string_view text) {
  const char* data = text.data();
  const std::vector<size_t> expected = Reference::pairs<kFirst, kSecond>(text);
  ASSERT_EQ((Path::template count_pairs<kFirst, kSecond>(data, text.size())), expected.size())
      << Path::kName << " count pairs in " << show(text);
  std::vector<size_t> found;
  Path::template for_each_pair<kFirst, kSecond>(data, text.size(), [&](size_t i) { found.push_back(i); });
  ASSERT_EQ(found, expected) << Path::kName << " each pair in " << show(text);
  for (size_t i = 0; i + 17 <= text.size(); ++i) {
    const uint32_t mask = Reference::mask16<kFirst>(data + i) & Reference::mask16<kSecond>(data + i + 1);
    ASSERT_EQ((Path::template pair_mask16<kFirst, kSecond>(data + i)), mask)
        << Path::kName << " pair mask at " << i << " of " << show(text);
  }
}

template <class Path>
void check_text(std::string_view text) {
  check_class<Path, vesk::kNonAsciiBytes>(text);
  check_class<Path, vesk::kLineFeedByte>(text);
  check_class<Path, kJsonEscape>(text);
  check_class<Path, kJsonStop>(text);
  check_class<Path, kIdentifier>(text);
  check_class<Path, kBlank>(text);
  check_class<Path, kHighRange>(text);
  check_class<Path, kMiddleRange>(text);
  check_class<Path, kNothing>(text);
  check_pairs<Path, vesk::kLineFeedByte, kEntryStart>(text);
  check_pairs<Path, kUnderscore, kUnderscore>(text);
  for (const char byte : {'\n', '"', '\x80'}) {
    size_t count = 0;
    for (char c : text) count += c == byte;
    ASSERT_EQ(Path::count_byte(text.data(), 0, text.size(), byte), count) << Path::kName << " count in " << show(text);
    if (!text.empty()) {
      ASSERT_EQ(Path::count_byte(text.data(), 1, text.size(), byte), count - (text[0] == byte))
          << Path::kName << " count from 1 in " << show(text);
    }
  }
  const size_t any = Path::find_any3(text.data(), 0, text.size(), '{', '}', '\n');
  ASSERT_EQ(any, std::min(text.find_first_of("{}\n"), text.size())) << Path::kName << " any of in " << show(text);
}

// The word scans of `text` by `Path` against a byte at a time: its
// continuation bytes and measure, and the case fold of each of its words
// (each as `head_word` reads it, the last, shorter one by `short_tail_word`).
template <class Path>
void check_word_scans(std::string_view text) {
  size_t continuing = 0;
  bool line_break = false;
  for (const char c : text) {
    continuing += (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    line_break = line_break || c == '\n' || c == '\r';
  }
  ASSERT_EQ(Path::continuation_bytes(text.data(), text.size()), continuing)
      << Path::kName << " continuation bytes of " << show(text);
  ASSERT_EQ(Path::measure(text.data(), text.size()), (vesk::TextMeasure{text.size() - continuing, line_break}))
      << Path::kName << " measure of " << show(text);
  // The head of the whole text: its first eight bytes at most, none of an
  // empty one.
  uint64_t head = 0;
  for (size_t i = 0; i < std::min<size_t>(8, text.size()); ++i)
    head |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  ASSERT_EQ(vesk::head_word(text.data(), text.size()), head) << "head of " << show(text);
  for (size_t at = 0; at < text.size(); at += 8) {
    const size_t n = std::min<size_t>(8, text.size() - at);
    uint64_t word = 0;
    uint64_t lowered = 0;
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(text[at + i]);
      word |= uint64_t{c} << (8 * i);
      lowered |= uint64_t{c >= 'A' && c <= 'Z' ? c | 0x20u : c} << (8 * i);
    }
    ASSERT_EQ(vesk::head_word(text.data() + at, n), word) << "word at " << at << " of " << show(text);
    ASSERT_EQ(Path::lower_ascii(word), lowered) << Path::kName << " lower word at " << at << " of " << show(text);
  }
}

// Every word-scan path: the plain one and the one the build calls.
template <class Check>
void for_each_word_path(Check&& check) {
  check(word_paths::Portable{});
  check(word_paths::Words{});
}

// Calls check(text) for every slice of `source` of 0 to 130 bytes at every
// alignment (of its start to 16 bytes), each copied to end one byte before
// an unreadable page at least once per length.
template <class Check>
void for_every_slice(std::string_view source, Check&& check) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const readable = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(readable + page, page, PROT_NONE), 0);
  for (size_t length = 0; length <= 130 && length <= source.size(); ++length) {
    for (size_t shift = 0; shift < 16; ++shift) {
      // Slices from several places of the source, so that each length sees
      // different bytes.
      const size_t from = (length * 7 + shift * 13) % (source.size() - length + 1);
      char* at = readable + page - length - shift;
      std::memcpy(at, source.data() + from, length);
      check(std::string_view(at, length));
      if (testing::Test::HasFatalFailure()) break;
    }
  }
  munmap(mapped, 2 * page);
}

// Every path of this build.
template <class Check>
void for_each_path(Check&& check) {
  check(paths::Portable{});
#if defined(__SSE2__)
  check(paths::Sse2{});
#endif
}

// Random bytes drawn mostly from those the classes above tell apart (their
// members and the bytes beside their ranges), so that hits and misses mix.
std::string random_text(std::mt19937& random, size_t size) {
  static constexpr char kPalette[] = "\n\r\t\f \"\\_-#{}aAzZ09\x1F\x20\x7E\x7F\x80\x81\x82\xBF\xC0\xFF\x00";
  std::uniform_int_distribution<int> pick(0, sizeof kPalette - 1);  // the last: any byte
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::string text(size, '\0');
  for (char& c : text) {
    const int k = pick(random);
    c = k == sizeof kPalette - 1 ? static_cast<char>(any_byte(random)) : kPalette[k];
  }
  return text;
}

TEST(ByteSearch, EveryPathAgreesWithTheReferenceOnRandomTexts) {
  std::mt19937 random(114);
  for (int round = 0; round < 6; ++round) {
    const std::string source = random_text(random, 400);
    for_each_path([&]<class Path>(Path) {
      for_every_slice(source, [](std::string_view text) { check_text<Path>(text); });
    });
    for_each_word_path([&]<class Path>(Path) {
      for_every_slice(source, [](std::string_view text) { check_word_scans<Path>(text); });
    });
    // Long runs with few hits: the vector steps run far before one stops them.
    std::string sparse(400, round % 2 == 0 ? 'x' : '\xC3');
    for (size_t i = 37 + round; i < sparse.size(); i += 53 + round) sparse[i] = random_text(random, 1)[0];
    for_each_path([&]<class Path>(Path) {
      for_every_slice(sparse, [](std::string_view text) { check_text<Path>(text); });
    });
    for_each_word_path([&]<class Path>(Path) {
      for_every_slice(sparse, [](std::string_view text) { check_word_scans<Path>(text); });
    });
  }
}

TEST(ByteSearch, EveryPathAgreesWithTheReferenceOnRealTexts) {
  // Files of this repository (this test's source, the README, the notes on
  // the layout), and a catalog and a JSON record with escapes, line feeds
  // at entry starts and non-ASCII text.
  std::vector<std::string> sources;
  for (const char* path : {"tests/cpp/vesk_source_file/byte_search_test.cpp", "README.md", "docs/architecture.md"}) {
    std::ifstream file(std::string(VESK_REPOSITORY_DIR) + "/" + path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    sources.push_back(read.str());
    ASSERT_GT(sources.back().size(), 1000U) << path;
  }
  const std::string catalog =
      "# Comment\n## Group \xC3\xA9t\xC3\xA9\nhello = Hello, { $name }!\n    .title = \xE2\x80\x8F\xD8\xA7\n"
      "-brand = __Tolvo__\nemails = { $count ->\n    [one] one email\n   *[other] { $count } emails\n}\n";
  const std::string json =
      "{\"path\": \"app\\\\en.ftl\", \"text\": \"line\\none\\ttab \\\"q\\\" \xE4\xB8\xAD\", \"n\": [1, 2, 3]}\n"
      "{\"__marker__\": \"\x01\x1F\", \"id\": \"hello-world_2\"}\n";
  sources.push_back(catalog);
  sources.push_back(json);
  for (const std::string& source : sources) {
    for_each_path([&]<class Path>(Path) {
      for_every_slice(source, [](std::string_view text) { check_text<Path>(text); });
    });
    for_each_word_path([&]<class Path>(Path) {
      for_every_slice(source, [](std::string_view text) { check_word_scans<Path>(text); });
    });
  }
}

// The vector counts add up sixteen lanes of a byte each: runs of more than
// 255 blocks whose every byte (or pair) counts must not overflow a lane.
TEST(ByteSearch, CountsOfTextsLongerThan255Blocks) {
  constexpr ByteClass kLetters = ByteClass{}.plus_range('a', 'z');
  const std::string dense = [] {
    std::string text;
    while (text.size() < 16 * 700 + 1) text += "\na";
    return text;
  }();
  for_each_path([&]<class Path>(Path) {
    for (const size_t blocks : {254u, 255u, 256u, 511u, 600u}) {
      const size_t size = 16 * blocks + 1;
      EXPECT_EQ(Path::count_byte(dense.data(), 0, size, '\n'), 8 * blocks + 1) << Path::kName << " " << blocks;
      EXPECT_EQ((Path::template count_pairs<vesk::kLineFeedByte, kLetters>(dense.data(), size)), 8 * blocks)
          << Path::kName << " " << blocks;
    }
  });
}

// The case fold of every byte value in every lane, beside bytes that are
// and are not capitals: no carry may cross from one lane into the next.
TEST(WordScans, EveryPathFoldsEveryByteInEveryLane) {
  for_each_word_path([&]<class Path>(Path) {
    for (const uint64_t fill : {0x0000000000000000ULL, 0x4141414141414141ULL, 0x5A5A5A5A5A5A5A5AULL,
                                0xFFFFFFFFFFFFFFFFULL, 0xC1DA40405B7F8060ULL}) {
      for (unsigned lane = 0; lane < 8; ++lane) {
        for (unsigned byte = 0; byte < 256; ++byte) {
          const uint64_t word = (fill & ~(uint64_t{0xFF} << (8 * lane))) | (uint64_t{byte} << (8 * lane));
          uint64_t lowered = 0;
          for (unsigned i = 0; i < 8; ++i) {
            const uint64_t c = (word >> (8 * i)) & 0xFF;
            lowered |= (c >= 'A' && c <= 'Z' ? c | 0x20 : c) << (8 * i);
          }
          ASSERT_EQ(Path::lower_ascii(word), lowered) << Path::kName << " lane " << lane << " byte " << byte;
        }
      }
    }
  });
}

TEST(WordScans, PublicScansOnAFewTexts) {
  EXPECT_EQ(vesk::count_characters(""), 0U);
  EXPECT_EQ(vesk::count_characters("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"), 5U);
  EXPECT_EQ(vesk::measure_text("\xC3\xA9t\xC3\xA9 d'\xC3\xA9t\xC3\xA9\r"), (vesk::TextMeasure{10, true}));
  EXPECT_EQ(vesk::measure_text("no break here, twenty"), (vesk::TextMeasure{21, false}));
  EXPECT_EQ(vesk::lower_ascii(vesk::load_word("Ab-Z@[\xC1z")), vesk::load_word("ab-z@[\xC1z"));
}

TEST(ByteSearch, PublicSearchesOnAFewTexts) {
  constexpr ByteClass kQuote = ByteClass::of("\"");
  EXPECT_EQ(vesk::find_in_class<kQuote>("ab\"c", 0, 4), 2U);
  EXPECT_EQ(vesk::find_in_class<kQuote>("ab\"c", 3, 4), 4U);
  EXPECT_EQ(vesk::find_not_in_class<kIdentifier>("ab-9_ x", 0, 7), 5U);
  EXPECT_EQ(vesk::find_non_ascii("ab\xC3\xA9", 0, 4), 2U);
  EXPECT_TRUE(vesk::is_ascii(""));
  EXPECT_FALSE(vesk::is_ascii("abcdefgh\x80"));
  EXPECT_TRUE(vesk::all_in_class<kBlank>(" \n\t\r\f "));
  EXPECT_FALSE(vesk::all_in_class<kBlank>(" \n\t\v"));
  EXPECT_TRUE(vesk::none_in_class<kJsonEscape>("plain text of some length"));
  EXPECT_EQ(vesk::count_byte("a\nb\n\nc", 0, 6, '\n'), 3U);
  EXPECT_EQ((vesk::count_pairs<vesk::kLineFeedByte, kEntryStart>("a\nb\n \n#\n")), 2U);
  EXPECT_EQ(vesk::find_line_break("ab\r\n", 0, 4), 2U);
}

}  // namespace
