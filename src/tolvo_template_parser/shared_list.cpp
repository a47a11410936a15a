// Release of shared blocks through the tree release queue.
#include "tolvo_template_parser/shared_list.h"

#include "vesk_python_ast/release.h"

namespace tolvo::template_parser {

void SharedBlock::destroy(const SharedBlock* block) noexcept {
  vesk::detail::release_block(const_cast<SharedBlock*>(block),
                              [](void* b) noexcept { delete static_cast<SharedBlock*>(b); });
}

}  // namespace tolvo::template_parser
