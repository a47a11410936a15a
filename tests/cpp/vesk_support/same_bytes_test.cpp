// The short-text comparison finds equal bytes equal and
// one changed byte anywhere, on every length around its 4-, 8- and 16-byte
// paths.
#include <gtest/gtest.h>

#include <string>

#include "vesk_support/same_bytes.h"

namespace {

TEST(SameBytes, EveryLengthAndEveryChangedByte) {
  for (size_t size = 0; size <= 40; ++size) {
    // Neighbouring bytes differ, so that reading a wrong position shows.
    std::string a(size, '\0');
    for (size_t i = 0; i < size; ++i) a[i] = static_cast<char>('a' + i % 26 + (i / 26) * 3);
    std::string b = a;
    EXPECT_TRUE(vesk::same_bytes(a.data(), b.data(), size)) << size;
    for (size_t at = 0; at < size; ++at) {
      for (const unsigned char flip : {0x01, 0x80}) {
        b[at] = static_cast<char>(a[at] ^ flip);
        EXPECT_FALSE(vesk::same_bytes(a.data(), b.data(), size)) << size << " " << at;
        b[at] = a[at];
      }
    }
  }
}

}  // namespace
