// The text hash: every byte and the length count, wherever the text lies.
#include "vesk_support/text_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace vesk {
namespace {

// Texts of every length up to five words, and each of them with one byte
// changed at every position: a byte the hash skips (a short tail read
// wrongly, a word boundary missed, the overlap of the head and the tail
// of a text of three or four words) makes two of them collide.
TEST(TextHash, EveryByteAndTheLengthCount) {
  std::set<uint64_t> seen;
  size_t texts = 0;
  for (size_t length = 0; length <= 40; ++length) {
    const std::string base(length, 'a');
    ++texts;
    seen.insert(hash_text(base));
    for (size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      ++texts;
      seen.insert(hash_text(changed));
    }
  }
  EXPECT_EQ(seen.size(), texts);
}

// Equal texts hash equally at any address and alignment, and the hash
// reads nothing outside the text.
TEST(TextHash, DependsOnTheBytesOnly) {
  const std::string id = "tolvo-0002900f89318a45a214-and-more";
  std::string padded = "xyz" + id + "xyz";
  for (size_t length = 0; length <= id.size(); ++length) {
    EXPECT_EQ(hash_text(std::string_view(id).substr(0, length)),
              hash_text(std::string_view(padded).substr(3, length)))
        << length;
  }
  padded[2] = 'q';
  padded[3 + id.size()] = 'q';
  EXPECT_EQ(hash_text(id), hash_text(std::string_view(padded).substr(3, id.size())));
}

}  // namespace
}  // namespace vesk
