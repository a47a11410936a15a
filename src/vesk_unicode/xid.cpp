// Lookups in the generated two-stage XID bit tables.
#include "vesk_unicode/xid.h"

#include <cstdint>

namespace vesk {
namespace {

#include "vesk_unicode/xid_tables.inc"

// Bit `cp` of the XID_Start (`word_base` 0) or XID_Continue (`word_base` 4)
// half of its block.
bool xid_bit(char32_t cp, int word_base) {
  if (cp > 0x10FFFF) return false;
  const uint64_t* block = kXidBlocks[kXidBlockIndex[cp >> kXidBlockBits]];
  const uint32_t offset = cp & ((1u << kXidBlockBits) - 1);
  return (block[word_base + (offset >> 6)] >> (offset & 63)) & 1;
}

}  // namespace

bool is_xid_start(char32_t cp) { return xid_bit(cp, 0); }

bool is_xid_continue(char32_t cp) { return xid_bit(cp, (1 << kXidBlockBits) / 64); }

}  // namespace vesk
