// The node table's block encoding, fed with made-up addresses: raw and packed
// blocks bit for bit, decoding across word boundaries, and the index limit.
#include "vesk_python_ast/node_index_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tree_fixture.h"

namespace {

using vesk::NodeBlock;
using vesk::NodeIndex;
using vesk::NodeIndexer;
using vesk::NodeIndexTable;
using vesk::NodeTag;

// The pointers made here point at no object, so the tests may compare them but must not read
// through them.
const void* address(uint64_t value) { return reinterpret_cast<const void*>(value); }

// The `width` bits at bit `bit` of `words`, read one bit at a time.
uint64_t bits_at(const std::vector<uint64_t>& words, uint64_t bit, unsigned width) {
  uint64_t value = 0;
  // Bit k of the result comes from word (bit + k) / 64 at position (bit + k) % 64, lowest bit
  // first. For bit 62 and width 5 that is bits 62 and 63 of word 0, then bits 0 to 2 of word 1.
  // The width may not exceed 64, since k is also the shift.
  for (unsigned k = 0; k < width; ++k) value |= ((words[(bit + k) / 64] >> ((bit + k) % 64)) & 1) << k;
  return value;
}

// The second case has aligned addresses, but a spread of 2^61 bytes is 2^59 steps of 4, which
// takes 60 bits. With 5 tag bits an entry would need 65, more than one word holds.
TEST(NodeIndexTable, UnalignedOrFarApartAddressesGiveARawBlock) {
  struct Case {
    const char* name;
    std::vector<uint64_t> addresses;
  } cases[] = {
      {"an address not a multiple of 4", {0x1000, 0x1006, 0x1010}},
      {"addresses 2^61 apart", {0x1000, 0x1000 + (uint64_t{1} << 61), 0x2000}},
  };
  const NodeTag tags[] = {NodeTag::Stmt, NodeTag::Identifier, NodeTag::BytesLiteral};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A first packed block of one entry (one word) puts the raw block at
    // word offset 1.
    const uint32_t w = 1;
    const NodeIndex first;
    NodeIndexer raw;
    raw.enter(NodeTag::Expr, address(0x40), first);
    raw.flush();
    std::vector<NodeIndex> indexes(c.addresses.size());
    for (size_t i = 0; i < c.addresses.size(); ++i) raw.enter(tags[i], address(c.addresses[i]), indexes[i]);
    raw.flush();
    const NodeIndexTable table = raw.finish();
    ASSERT_EQ(table.blocks.size(), 2u);
    const NodeBlock& block = table.blocks[1];
    EXPECT_EQ(block.base, 0u);
    EXPECT_EQ(block.word_offset, w);
    EXPECT_EQ(block.bits, 5);
    EXPECT_EQ(block.count, 3);
    EXPECT_EQ(block.raw, 1);
    // After the one word of the first block come three whole address words and one word for the 3
    // * 5 = 15 tag bits. Tag i therefore starts at bit 64 * 4 + 5 * i, which is 256, 261 and 266.
    ASSERT_EQ(table.words.size(), w + 3 + 1);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(table.words[w + i], c.addresses[i]);
      EXPECT_EQ(bits_at(table.words, 64 * (w + 3) + 5 * i, 5), static_cast<uint64_t>(tags[i]));
      // Indexes run on across blocks: the entry of the first block took 0, so these are 1, 2 and
      // 3.
      EXPECT_EQ(indexes[i].get(), 1 + i);
    }
    // Decoded back through a table of that block alone.
    NodeIndexer alone;
    for (size_t i = 0; i < c.addresses.size(); ++i) alone.enter(tags[i], address(c.addresses[i]), indexes[i]);
    // There is no flush here, so finish itself has to write out the open block of three.
    const NodeIndexTable decoded = alone.finish();
    ASSERT_EQ(decoded.blocks.size(), 1u);
    EXPECT_EQ(decoded.blocks[0].raw, 1);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(decoded.entry(i).tag, tags[i]);
      EXPECT_EQ(decoded.entry(i).address, address(c.addresses[i]));
    }
  }
}

TEST(NodeIndexTable, PackedBlockEntriesCrossWordsAndDecodeBack) {
  // Spread 2^40 bytes: 5 + 39 = 44 bits per entry, so most entries straddle
  // a word boundary.
  const uint64_t base = uint64_t{1} << 44;
  std::vector<uint64_t> addresses;
  // The remainder keeps each offset below 2^40 and the mask, applied after it, clears the low two
  // bits. Each address is then a multiple of 4, which a packed block needs.
  for (uint64_t i = 0; i < 64; ++i) addresses.push_back(base + ((i * 0x9E3779B97F4A7C15ull) % (uint64_t{1} << 40) & ~uint64_t{3}));
  addresses[17] = base + (uint64_t{1} << 40) - 4;  // the largest
  addresses[40] = base - 0x100;                     // the smallest
  NodeIndexer indexer;
  std::vector<NodeIndex> indexes(64);
  for (uint32_t i = 0; i < 64; ++i) {
    indexer.enter(static_cast<NodeTag>(1 + i % 26), address(addresses[i]), indexes[i]);
    // The block is written as the 64th entry comes in, not before.
    EXPECT_EQ(indexer.blocks().size(), i == 63 ? 1u : 0u);
  }
  const NodeIndexTable table = indexer.finish();
  ASSERT_EQ(table.blocks.size(), 1u);
  const NodeBlock& block = table.blocks[0];
  // The byte distance is 2^40 - 4 + 0x100, so the spread is 2^38 + 63 steps of 4. Its bit width is
  // 39, which gives the 44 bits per entry.
  const uint64_t spread = (addresses[17] - addresses[40]) / 4;
  EXPECT_EQ(block.base, addresses[40]);
  EXPECT_EQ(block.bits, 5 + std::bit_width(spread));
  EXPECT_EQ(block.raw, 0);
  EXPECT_EQ(block.count, 64);
  // 64 entries of 44 bits are 2816 bits, exactly 44 words.
  EXPECT_EQ(table.words.size(), (64u * block.bits + 63) / 64);
  EXPECT_EQ(table.words.capacity(), table.words.size());
  EXPECT_EQ(table.size(), 64u);
  for (uint32_t i = 0; i < 64; ++i) {
    const auto entry = table.entry(i);
    EXPECT_EQ(static_cast<int>(entry.tag), static_cast<int>(1 + i % 26)) << i;
    EXPECT_EQ(entry.address, address(addresses[i])) << i;
    // The low five bits hold the tag and the bits above them the distance from the base in steps
    // of 4. Entry 40 has distance 0 and tag 15, so its value is 15; it starts at bit 1760, which
    // is bit 32 of word 27, and runs on into word 28.
    EXPECT_EQ(bits_at(table.words, uint64_t{i} * block.bits, block.bits),
              (addresses[i] - addresses[40]) / 4 * 32 + 1 + i % 26)
        << i;
    EXPECT_EQ(indexes[i].stored(), i + 1);
  }
}

TEST(NodeIndexTable, EqualAddressesPackInFiveBits) {
  NodeIndexer indexer;
  const NodeIndex a, b;
  indexer.enter(NodeTag::Stmt, address(0x5000), a);
  indexer.enter(NodeTag::Identifier, address(0x5000), b);
  const NodeIndexTable table = indexer.finish();
  ASSERT_EQ(table.blocks.size(), 1u);
  // With no spread the distance takes no bits, and an entry is its tag alone.
  EXPECT_EQ(table.blocks[0].bits, 5);
  EXPECT_EQ(table.words, std::vector<uint64_t>{1 | 26 << 5});
}

TEST(NodeIndexTable, NodesPastTheLimitKeepTheirEntryButNoIndex) {
  NodeIndexer indexer(NodeIndexer::kLimit);
  const NodeIndex last, beyond;
  indexer.enter(NodeTag::Stmt, address(0x100), last);
  indexer.enter(NodeTag::Expr, address(0x108), beyond);
  // Starting at kLimit gives the first node the highest index handed out, 2^30 - 1, stored as
  // 2^30. The second is left unset, yet its entry can still be read by its position in the table.
  EXPECT_EQ(last.stored(), 1u << 30);
  EXPECT_EQ(beyond.get(), std::nullopt);
  const NodeIndexTable table = indexer.finish();
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.entry(1).address, address(0x108));
  EXPECT_EQ(table.entry(1).tag, NodeTag::Expr);
}

TEST(NodeIndexTable, EmptyAndFinishedTwice) {
  NodeIndexer indexer;
  const NodeIndexTable table = indexer.finish();
  EXPECT_TRUE(table.blocks.empty());
  EXPECT_TRUE(table.words.empty());
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.lookup(1).is_none());
  // An indexer can be finished once; a second call stops, even when nothing was entered.
  EXPECT_EQ(vesk::test_support::stop_message([&] { indexer.finish(); }),
            "top-level AST visitor should collect indexed nodes");
}

}  // namespace
