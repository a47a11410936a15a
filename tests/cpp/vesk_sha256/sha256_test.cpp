// Revision texts of known inputs, one-shot and incremental.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "vesk_sha256/sha256.h"

namespace vesk {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("0"), "5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex(std::string_view("\0", 1)), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

TEST(Sha256, IncrementalEqualsOneShotAndRestarts) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 + i / 13);
  Sha256 hasher;
  for (size_t pos = 0; pos < data.size(); pos += 997) hasher.update(std::string_view(data).substr(pos, 997));
  EXPECT_EQ(hasher.finish_hex(), sha256_hex(data));
  hasher.update("0");
  EXPECT_EQ(hasher.finish_hex(), sha256_hex("0"));
  EXPECT_EQ(hasher.finish_hex(), sha256_hex(""));
}

TEST(Sha256, OneShotAgreesWithIncrementalAroundBlockBoundaries) {
  // One-shot digests and incremental ones take different paths through the
  // library; short texts, whose padding spills into a second block from 56
  // bytes on, are the ones internal ids hash.
  std::string data;
  for (int i = 0; i < 200; ++i) data += static_cast<char>(i * 31 + 5);
  Sha256 hasher;
  for (size_t size : {0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 200}) {
    const std::string_view text = std::string_view(data).substr(0, size);
    hasher.update(text.substr(0, size / 3));
    hasher.update(text.substr(size / 3));
    char digits[64];
    sha256_hex_to(text, digits);
    EXPECT_EQ(std::string(digits, sizeof digits), hasher.finish_hex()) << "size " << size;
  }
}

TEST(Sha256, PrefixDigitsAreTheLeadingDigitsAndNothingMore) {
  // Even and odd counts, the internal ids' twenty among them: exactly the
  // leading digits are written, and the bytes after them keep their value.
  const std::string full = sha256_hex("tolvo");
  for (size_t digits : {0, 1, 2, 19, 20, 21, 63, 64}) {
    char out[66];
    std::fill(std::begin(out), std::end(out), '#');
    sha256_hex_prefix_to("tolvo", out, digits);
    EXPECT_EQ(std::string(out, digits), full.substr(0, digits)) << "digits " << digits;
    EXPECT_EQ(std::string(out + digits, sizeof out - digits), std::string(sizeof out - digits, '#'))
        << "digits " << digits;
  }
}

TEST(Sha256, ThreadsDigestSideBySide) {
  // One-shot digests in a row and on other threads never see each other's
  // bytes.
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        const bool ok = (i + t) % 2 == 0
                            ? sha256_hex("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
                            : sha256_hex("") == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        failures[t] += !ok;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vesk
