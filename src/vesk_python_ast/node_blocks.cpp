// Per-thread chunks of node blocks with a live-block count per chunk.
#include "vesk_python_ast/node_blocks.h"

#include <atomic>
#include <cstdint>

#include "vesk_support/thread_kept.h"

namespace vesk::detail {
namespace {

struct ChunkCursor;

// An address that tells the running thread from every other live thread,
// read without a call: the thread pointer, where the target has one.
inline const void* this_thread_tag() noexcept {
#if defined(__x86_64__)
  const void* tag;
  asm("mov %%fs:0, %0" : "=r"(tag));
  return tag;
#else
  static thread_local char t_tag;
  return &t_tag;
#endif
}

// The start of every chunk, on a cache line of its own.
struct alignas(64) ChunkHeader {
  // While the chunk is its thread's current one: minus the blocks given back
  // by other threads. Once retired: the blocks still live. The thread that
  // brings a retired chunk to 0 frees it.
  std::atomic<int64_t> balance{0};
  // While the chunk is its thread's current one: that thread's tag and
  // cursor, so that a block given back on that thread reaches the cursor
  // without looking up thread-local storage. Written only by that thread;
  // the tag is null once the chunk is retired. Other threads only compare
  // the tag with their own, which never matches.
  std::atomic<const void*> owner{nullptr};
  ChunkCursor* cursor = nullptr;
};

constexpr size_t kHeaderBytes = sizeof(ChunkHeader);
static_assert(kHeaderBytes % kNodeBlockAlign == 0);
static_assert((kNodeChunkBytes & (kNodeChunkBytes - 1)) == 0, "chunks are found by masking an address");

ChunkHeader* chunk_of(void* block) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t{kNodeChunkBytes - 1});
}

char* first_block(ChunkHeader* chunk) { return reinterpret_cast<char*>(chunk) + kHeaderBytes; }

ChunkHeader* new_chunk() {
  return ::new (::operator new(kNodeChunkBytes, std::align_val_t{kNodeChunkBytes})) ChunkHeader;
}

void free_chunk(ChunkHeader* chunk) noexcept {
  chunk->~ChunkHeader();
  ::operator delete(chunk, std::align_val_t{kNodeChunkBytes});
}

// The chunk a thread cuts blocks from. Trivially destructible and constant
// initialised, so that the hot paths reach it without a check that it is
// constructed, and it stays readable while the thread ends (a tree released
// by a thread-local object's destructor or a thread-exit hook).
struct ChunkCursor {
  ChunkHeader* chunk = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  // Blocks cut from `chunk`, and of them the ones given back on this thread.
  int64_t taken = 0;
  int64_t given = 0;
  // Set by the thread's first cut, which links the cursor into the thread's
  // kept values: once, whether or not its chunk could be had.
  bool linked = false;

  // Hands the chunk over to its blocks: the last one given back frees it.
  void retire() noexcept {
    if (chunk == nullptr) return;
    chunk->owner.store(nullptr, std::memory_order_relaxed);
    const int64_t live = taken - given;
    if (chunk->balance.fetch_add(live, std::memory_order_acq_rel) + live == 0) free_chunk(chunk);
    chunk = nullptr;
    next = end = nullptr;
    taken = given = 0;
  }

  void start(ChunkHeader* fresh) {
    fresh->owner.store(this_thread_tag(), std::memory_order_relaxed);
    fresh->cursor = this;
    chunk = fresh;
    next = first_block(fresh);
    end = reinterpret_cast<char*>(fresh) + kNodeChunkBytes;
  }
};

constinit thread_local bool t_cursor_gone = false;
constinit thread_local ChunkCursor t_cursor;

// Retires the cursor's chunk when the thread ends, with the thread's kept
// values: after every thread-local object, which may own trees, and also
// when the thread's first chunk was cut by a thread-exit hook.
void retire_at_thread_end() noexcept {
  t_cursor_gone = true;
  t_cursor.retire();
}

// The cursor's link into the thread's kept values, linked by the thread's
// first cut.
constinit thread_local KeptLink t_cursor_link{&retire_at_thread_end, nullptr};

// The cut when the current chunk has no room for `size` (rounded) bytes,
// also the first cut on a thread and any cut at thread exit.
[[gnu::noinline]] void* take_from_new_chunk(size_t size) {
  ChunkCursor& cursor = t_cursor;
  if (!cursor.linked && !t_cursor_gone) {
    if (link_kept(t_cursor_link)) {
      cursor.linked = true;
    } else {
      t_cursor_gone = true;
    }
  }
  if (t_cursor_gone) [[unlikely]] {
    // At thread exit, after the cursor went (or the thread's kept values
    // before its first chunk): a chunk for this one block.
    ChunkHeader* chunk = new_chunk();
    chunk->balance.store(1, std::memory_order_relaxed);
    return first_block(chunk);
  }
  ChunkHeader* fresh = new_chunk();
  cursor.retire();
  cursor.start(fresh);
  void* block = cursor.next;
  cursor.next += size;
  ++cursor.taken;
  return block;
}

}  // namespace

void* take_chunk_block(size_t size) {
  size = (size + kNodeBlockAlign - 1) & ~(kNodeBlockAlign - 1);
  // Once the cursor is retired at thread exit it has no room left, so the
  // slow path sees that too.
  ChunkCursor& cursor = t_cursor;
  if (size > static_cast<size_t>(cursor.end - cursor.next)) [[unlikely]] return take_from_new_chunk(size);
  void* block = cursor.next;
  cursor.next += size;
  ++cursor.taken;
  return block;
}

void give_chunk_block(void* block) noexcept {
  ChunkHeader* chunk = chunk_of(block);
  // Only the current chunk of this thread carries this thread's tag; a
  // retired chunk (at thread exit too) carries none.
  if (chunk->owner.load(std::memory_order_relaxed) == this_thread_tag()) {
    ChunkCursor& cursor = *chunk->cursor;
    // When every block of the current chunk is back, it is reused from its
    // start. No other thread holds a block of it then, so none can touch
    // its count.
    if (++cursor.given == cursor.taken + chunk->balance.load(std::memory_order_acquire)) {
      chunk->balance.store(0, std::memory_order_relaxed);
      cursor.taken = cursor.given = 0;
      cursor.next = first_block(chunk);
    }
    return;
  }
  if (chunk->balance.fetch_sub(1, std::memory_order_acq_rel) == 1) free_chunk(chunk);
}

}  // namespace vesk::detail
