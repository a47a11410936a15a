// Token texts: inline bytes or a range of a shared text block.
#include "tolvo_template_parser/token_text.h"

#include <cstddef>
#include <cstring>
#include <ostream>

#include "vesk_support/stop.h"

namespace tolvo::template_parser {

BlockRef<const TextBlock> TextBlock::of_source(std::shared_ptr<const std::string> source) {
  auto* block = new TextBlock;
  block->source_ = std::move(source);
  // Taken after the move, from the string the block now keeps alive; a null source would be
  // dereferenced here.
  block->text_ = *block->source_;
  return BlockRef<const TextBlock>::adopt(block);
}

BlockRef<const TextBlock> TextBlock::of_copy(std::string_view text) {
  auto* block = new TextBlock;
  block->own_.assign(text);
  // The view must refer to the block's own copy, since the caller's text may end before the block
  // does.
  block->text_ = block->own_;
  return BlockRef<const TextBlock>::adopt(block);
}

namespace {

// A size of 2^31 or more would set the top bit of the last byte, which marks an inline text.
constexpr size_t kRangeLimit = size_t{1} << 31;

}  // namespace

TokenText::TokenText(std::string_view text) {
  if (text.size() <= kInlineMax) {
    set_inline(text);
    return;
  }
  const BlockRef<const TextBlock> block = TextBlock::of_copy(text);
  // The token takes its own reference here, so the block survives when the local one is dropped.
  set_shared(*block, 0, text.size());
}

TokenText::TokenText(const TextBlock& block, size_t offset, size_t size) {
  if (size <= kInlineMax) {
    set_inline(block.text().substr(offset, size));
  } else if (offset >= kRangeLimit) {
    // Past the reach of the offset field: the text gets a block of its own.
    const BlockRef<const TextBlock> own = TextBlock::of_copy(block.text().substr(offset, size));
    set_shared(*own, 0, size);
  } else {
    set_shared(block, offset, size);
  }
}

TokenText TokenText::sub(size_t from, size_t count) const {
  const std::string_view part = view().substr(from, count);
  if (is_inline()) return TokenText(part);
  // The offset is relative to the block, not to this token: for offset 100 and size 40, sub(10,
  // 50) clamps to 30 bytes at offset 110. A result of 15 bytes or fewer is stored inline.
  return TokenText(*repr_.shared.block, repr_.shared.offset + from, part.size());
}

std::ostream& operator<<(std::ostream& out, const TokenText& text) { return out << text.view(); }

void TokenText::set_shared(const TextBlock& block, size_t offset, size_t size) {
  if (size >= kRangeLimit) vesk::stop("token text of 2 GiB or more");
  block.retain();
  static_assert(offsetof(Shared, block) == 0 && offsetof(Shared, offset) == 8 && offsetof(Shared, size) == 12);
  // The high word holds the offset in its low half and the size in its upper half, matching the
  // field offsets asserted above.
  store(reinterpret_cast<uintptr_t>(&block), offset | uint64_t{size} << 32);
}

}  // namespace tolvo::template_parser
