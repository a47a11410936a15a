// Release of shared blocks through the tree release queue, and the storage
// of list blocks.
#include "tolvo_template_parser/shared_list.h"

#include "vesk_python_ast/node_blocks.h"
#include "vesk_python_ast/release.h"

namespace tolvo::template_parser {

void SharedBlock::destroy(const SharedBlock* block) noexcept {
  vesk::detail::release_block(const_cast<SharedBlock*>(block),
                              [](void* b) noexcept { delete static_cast<SharedBlock*>(b); });
}

uint64_t new_fold_generation() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

static_assert(kListBlockAlign == vesk::detail::kNodeBlockAlign);

void* take_list_block(size_t size) { return vesk::detail::take_node_block(size); }

void give_list_block(void* block, size_t size) noexcept { vesk::detail::give_node_block(block, size); }

}  // namespace tolvo::template_parser
