// Lookup in the generated three-step general-category tables.
#include "vesk_unicode/general_category.h"

namespace vesk {
namespace {

#include "vesk_unicode/general_category_tables.inc"

}  // namespace

GeneralCategory general_category(char32_t cp) {
  if (cp > 0x10FFFF) return GeneralCategory::Cn;
  const uint16_t leaf = kGcMid[kGcTop[cp >> (kGcLeafBits + kGcMidBits)]][(cp >> kGcLeafBits) & ((1u << kGcMidBits) - 1)];
  return static_cast<GeneralCategory>(kGcLeaf[leaf][cp & ((1u << kGcLeafBits) - 1)]);
}

}  // namespace vesk
