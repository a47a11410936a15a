// Lookups in the generated two-stage XID bit tables.
#include "vesk_unicode/xid.h"

#include <cstdint>

namespace vesk {
namespace {

#include "vesk_unicode/xid_tables.inc"

// The sets of a block, in the generated table's order.
enum class IdentifierSet { XidStart, XidContinue, IdStart, IdContinue };

// Bit `cp` of `set` in its block.
bool xid_bit(char32_t cp, IdentifierSet set) {
  const int word_base = static_cast<int>(set) * kXidSetWords;
  if (cp > 0x10FFFF) return false;
  const uint64_t* block = kXidBlocks[kXidBlockIndex[cp >> kXidBlockBits]];
  const uint32_t offset = cp & ((1u << kXidBlockBits) - 1);
  return (block[word_base + (offset >> 6)] >> (offset & 63)) & 1;
}

}  // namespace

bool is_xid_start(char32_t cp) { return xid_bit(cp, IdentifierSet::XidStart); }

bool is_xid_continue(char32_t cp) { return xid_bit(cp, IdentifierSet::XidContinue); }

bool is_id_start(char32_t cp) { return xid_bit(cp, IdentifierSet::IdStart); }

bool is_id_continue(char32_t cp) { return xid_bit(cp, IdentifierSet::IdContinue); }

}  // namespace vesk
