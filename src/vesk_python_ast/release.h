// Release of owned tree blocks without recursion on the depth of the tree.
//
// Every heap block of a syntax tree (a boxed child, the elements of a list) is
// released through `release_block`. The first release on a thread destroys
// its block and then works off a queue; a block released while that is under
// way (a child reached from the destructor of its parent) is only queued. So
// destroying a tree of any depth, such as the left spine of a 10^6-term
// `a+a+...` chain, runs in a loop, and the C stack holds at most the nesting of
// one record's in-place members.
#pragma once

namespace vesk::detail {

/// Destroys the object in a block and frees the block.
using DestroyBlock = void (*)(void* block) noexcept;

/// Destroys `block` with `destroy`, now or (when called from inside another
/// release on this thread) after the running destructor has returned.
/// `block` must not be null. Never throws; queueing needs memory, and running
/// out of it ends the process like any allocation failure in a destructor.
void release_block(void* block, DestroyBlock destroy) noexcept;

}  // namespace vesk::detail
