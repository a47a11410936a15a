// The node table of a numbered tree: every node of a module numbered 1, 2,
// 3, ... in source order, and a bit-packed table from that number back to the
// node.
//
// The table is a list of entries (tag, address), one per node in numbering
// order, kept in blocks of up to 64 entries. A packed block stores entry i as
// ((address - base) / 4) * 32 + tag, `bits` wide at bit 64 * word_offset +
// i * bits of `words`; a raw block (used when an address is not a multiple
// of 4 or the addresses lie 2^61 or more apart) stores the addresses as whole
// words and then the tags 5 bits each. Bits count from the least significant
// bit of a word; a value crossing a word boundary continues in the low bits
// of the next word.
//
// The address of an entry is the object that tells the node's exact kind:
// the PyStmt, PyExpr, Pattern or TypeParam union for tags Stmt, Expr,
// Pattern and TypeParam, the InterpolatedStringElement variant for tag
// InterpolatedElement, and the record itself for every other tag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk_python_ast/node_ref.h"

namespace vesk {

/// The five-bit kind tag of a table entry. 0 and 7 are never produced.
enum class NodeTag : uint8_t {
  Stmt = 1,
  Expr = 2,
  ExceptHandler = 3,
  InterpolatedElement = 4,  // a literal or an interpolation of an f-string or t-string
  Pattern = 5,
  TypeParam = 6,
  PatternArguments = 8,
  PatternKeyword = 9,
  Comprehension = 10,
  Arguments = 11,
  Parameters = 12,
  Parameter = 13,
  ParameterWithDefault = 14,
  Keyword = 15,
  Alias = 16,
  WithItem = 17,
  MatchCase = 18,
  Decorator = 19,
  ElifElseClause = 20,
  TypeParams = 21,
  FString = 22,
  TString = 23,
  StringLiteral = 24,
  BytesLiteral = 25,
  Identifier = 26,
};

inline constexpr int kNodeTagLimit = 32;

/// The node of an entry: `address` read as the object the tag names (see
/// above). The caller vouches that the pair came from a table.
NodeRef node_of_entry(NodeTag tag, const void* address);

/// The descriptor of one block of up to 64 consecutive entries.
struct NodeBlock {
  /// Packed: the smallest address in the block. Raw: 0.
  uint64_t base;
  /// Index in `words` of the block's first word.
  uint32_t word_offset;
  /// Packed: 5 + bit length of (largest - smallest address) / 4. Raw: 5.
  uint8_t bits;
  /// Entries in the block, 1 to 64.
  uint8_t count;
  /// 1 for a raw block, 0 for a packed one.
  uint8_t raw;
};

/// One decoded entry.
struct NodeEntry {
  NodeTag tag;
  const void* address;
};

/// The table of a numbered tree. `blocks` and `words` hold exactly their
/// elements (no spare capacity). Valid while the tree it was built from lives
/// at the same place.
struct NodeIndexTable {
  std::vector<NodeBlock> blocks;
  std::vector<uint64_t> words;

  /// The number of entries.
  uint32_t size() const;
  /// Entry `e` (0-based); `e` must be below size().
  NodeEntry entry(uint32_t e) const;
  /// The node whose stored NodeIndex is `stored` (entry stored - 1); no node
  /// when there is no such entry.
  NodeRef lookup(uint32_t stored) const;

  /// Decodes the entries of `block` (one of `blocks`) into `out`, which has
  /// room for 64; returns their number.
  uint32_t decode_block(const NodeBlock& block, NodeEntry* out) const {
    const uint64_t* w = words.data() + block.word_offset;
    const uint32_t count = block.count;
    if (block.raw) {
      const uint64_t first_tag_bit = uint64_t{64} * count;
      for (uint32_t slot = 0; slot < count; ++slot) {
        const uint64_t bit = first_tag_bit + 5 * slot;
        uint64_t tag = w[bit / 64] >> (bit % 64);
        if (bit % 64 > 59) tag |= w[bit / 64 + 1] << (64 - bit % 64);
        out[slot] = NodeEntry{static_cast<NodeTag>(tag % 32), reinterpret_cast<const void*>(w[slot])};
      }
      return count;
    }
    // A packed entry (at most 64 bits) spans at most two words.
    const unsigned bits = block.bits;
    const uint64_t mask = bits < 64 ? (uint64_t{1} << bits) - 1 : ~uint64_t{0};
    uint64_t bit = 0;
    for (uint32_t slot = 0; slot < count; ++slot, bit += bits) {
      const unsigned shift = bit % 64;
      uint64_t value = w[bit / 64] >> shift;
      if (shift + bits > 64) value |= w[bit / 64 + 1] << (64 - shift);
      value &= mask;
      out[slot] = NodeEntry{static_cast<NodeTag>(value % 32), reinterpret_cast<const void*>(block.base + value / 32 * 4)};
    }
    return count;
  }

  /// The `width` bits (1 to 64) at bit `bit` of `words`.
  uint64_t bits_at(uint64_t bit, unsigned width) const {
    const size_t w = bit / 64;
    const unsigned shift = bit % 64;
    uint64_t value = words[w] >> shift;
    if (shift != 0 && shift + width > 64) value |= words[w + 1] << (64 - shift);
    return width < 64 ? value & ((uint64_t{1} << width) - 1) : value;
  }
};

/// The state of one numbering: a counter from 0, entries waiting in a buffer
/// of 64, and the table being built. Every entered node gets the stored index
/// counter + 1 while the counter is at most `kLimit`; later nodes keep their
/// unset index but still take an entry.
class NodeIndexer {
 public:
  static constexpr uint32_t kLimit = 1'073'741'823;  // 2^30 - 1
  static constexpr uint32_t kBlockEntries = 64;

  /// `first_counter` is 0 for a real numbering; tests start near the limit.
  explicit NodeIndexer(uint32_t first_counter = 0) : counter_(first_counter) {}

  /// Enters one node: sets `index` (see above) and records (tag, address);
  /// the 64th pending entry writes a block at once.
  void enter(NodeTag tag, const void* address, const NodeIndex& index) {
    if (counter_ <= kLimit) index.set(NodeIndex::from_index(counter_));
    pending_[pending_count_++] = {address, tag};
    if (pending_count_ == kBlockEntries) flush();
    ++counter_;
  }

  /// Writes the pending entries as one block (nothing when none is pending).
  void flush();

  /// Flushes and hands out the table, trimmed to exact size. Stops with "top-
  /// level AST visitor should collect indexed nodes" when called twice.
  NodeIndexTable finish();

  uint32_t counter() const { return counter_; }
  /// The blocks written so far.
  const std::vector<NodeBlock>& blocks() const { return table_.blocks; }

 private:
  struct Pending {
    const void* address;
    NodeTag tag;
  };

  uint32_t counter_;
  uint32_t pending_count_ = 0;
  bool finished_ = false;
  std::array<Pending, kBlockEntries> pending_;
  NodeIndexTable table_;
};

/// Numbers every node below `body` (the module itself is not numbered) in
/// source order with an explicit stack, and returns the table. Children are
/// visited as they appear in the source: identifiers too; a decorator before
/// its expression; a parameter with default before its parameter; call
/// arguments and keywords interleaved by position; a dictionary item's key
/// and value without the item; an interpolation's format specification
/// through its elements only.
NodeIndexTable number_module_nodes(const ThinList<PyStmt>& body);

/// The same over an indexer the caller set up (tests start one near the
/// limit); finishes it.
NodeIndexTable number_module_nodes(const ThinList<PyStmt>& body, NodeIndexer& indexer);

}  // namespace vesk
