// SharedList<T>: a list value whose storage is shared between copies and
// whose parts can be other lists, so that the lists a template gathers over
// its whole nesting (comments, used variables, slots) cost memory once.
//
// A list is a handle to an immutable, reference-counted block: copying a
// list copies the handle. A block holds its own items and, between them, the
// lists joined into it ("parts"), each optionally seen without the tokens of
// some names (an exclusion: the names a node introduces, which its used
// variables leave out). Reading a list walks its parts in order with an
// explicit stack, so it costs the items it yields plus the parts it passes.
//
// Writes copy on write: appending (`push_back`, `append`) to a list whose
// block is shared makes a new block that joins the old one, so appending
// never copies items; a write at a position (`operator[]`, `pop_back`,
// `resize`, ...) first gives the list a flat block of its own. Every block is
// released through the tree release queue, so dropping a list that nests
// other lists to any depth runs in a loop and uses constant C stack.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_support/stop.h"

namespace tolvo::template_parser {

/// Storage of list blocks and name sets. A parse makes them by the thousand
/// and drops them together, as it does the tree's nodes: they are cut from
/// the same per-thread chunks (a pointer bump, and the memory of the
/// previous parse reused), blocks of more than 1 KiB aside. `give_list_block`
/// takes a block of `take_list_block(size)` from any thread, its value
/// already destroyed.
void* take_list_block(size_t size);
void give_list_block(void* block, size_t size) noexcept;
/// The alignment of the blocks `take_list_block` returns.
inline constexpr size_t kListBlockAlign = 8;

/// An allocator over `take_list_block`, for the arrays inside list blocks.
template <class T>
struct ListAllocator {
  using value_type = T;

  ListAllocator() noexcept = default;
  template <class U>
  ListAllocator(const ListAllocator<U>&) noexcept {}  // NOLINT: allocators convert between element types

  T* allocate(size_t count) {
    static_assert(alignof(T) <= kListBlockAlign);
    if (count > SIZE_MAX / sizeof(T)) vesk::stop("list block too large");
    return static_cast<T*>(take_list_block(count * sizeof(T)));
  }
  void deallocate(T* array, size_t count) noexcept { give_list_block(array, count * sizeof(T)); }

  friend bool operator==(const ListAllocator&, const ListAllocator&) noexcept { return true; }
};

/// The storage of a list block's own items. A list made from one of these
/// takes its array as it is; one made from a `std::vector` moves the items
/// into a new array.
template <class T>
using ListItems = std::vector<T, ListAllocator<T>>;

/// A heap block owned by atomic reference counts. It is created with one
/// reference; the release of the last one destroys it, through the release
/// queue when a release is already under way on the thread (so a block
/// reached from the destructor of another is destroyed after it, never
/// inside it).
class SharedBlock {
 public:
  SharedBlock() = default;
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(this);
  }
  /// Whether the caller's reference is the only one: nobody else can read
  /// the block, so the holder may change it in place.
  bool is_unique() const noexcept { return refs_.load(std::memory_order_acquire) == 1; }

 protected:
  virtual ~SharedBlock() = default;

 private:
  static void destroy(const SharedBlock* block) noexcept;

  mutable std::atomic<size_t> refs_{1};
};

/// An owning reference to a block of type `B` (null, or one reference).
template <class B>
class BlockRef {
 public:
  BlockRef() noexcept = default;
  /// Takes over the one reference the caller holds on `block`.
  static BlockRef adopt(B* block) noexcept {
    BlockRef ref;
    ref.block_ = block;
    return ref;
  }
  /// A new reference to `block` (which may be null).
  static BlockRef share(B* block) noexcept {
    if (block != nullptr) block->retain();
    return adopt(block);
  }
  BlockRef(const BlockRef& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->retain();
  }
  BlockRef(BlockRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  BlockRef& operator=(BlockRef other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~BlockRef() {
    if (block_ != nullptr) block_->release();
  }

  B* get() const noexcept { return block_; }
  B* operator->() const noexcept { return block_; }
  B& operator*() const noexcept { return *block_; }
  explicit operator bool() const noexcept { return block_ != nullptr; }

 private:
  B* block_ = nullptr;
};

/// A block holding one value: the owner of a value that lives on its own
/// (a record built from Python, a parse result).
template <class T>
struct SharedValue final : SharedBlock {
  template <class... A>
  explicit SharedValue(A&&... args) : value(std::forward<A>(args)...) {}
  T value;
};

/// Names (in NFKC form) whose tokens a part of a list leaves out.
struct NameSet final : SharedBlock {
  std::vector<std::string> names;

  static void* operator new(size_t size) {
    static_assert(alignof(NameSet) <= kListBlockAlign);
    return take_list_block(size);
  }
  static void operator delete(void* block, size_t size) noexcept { give_list_block(block, size); }
};

/// The exclusions in force at one place of a walk: every name with the number
/// of enclosing parts that exclude it. The names are views of the strings of
/// the parts' `NameSet`s, which the list being walked keeps alive.
///
/// A walk usually has a handful of names in force (those of the nodes around
/// a body), searched in order with nothing allocated; past `kLinear`
/// distinct names a hash index over them is kept as well, so deep nesting
/// stays linear.
class ExcludedNames {
 public:
  bool empty() const { return names_.empty(); }
  bool contains(std::string_view name) const { return find(name) != kNone; }
  void add(const NameSet& set) {
    for (const std::string& name : set.names) add(name);
  }
  void remove(const NameSet& set) {
    for (const std::string& name : set.names) remove(name);
  }

 private:
  static constexpr size_t kLinear = 16;
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t find(std::string_view name) const {
    if (index_.empty()) {
      for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].first == name) return i;
      return kNone;
    }
    auto found = index_.find(name);
    return found == index_.end() ? kNone : found->second;
  }
  void add(std::string_view name) {
    if (const size_t at = find(name); at != kNone) {
      ++names_[at].second;
      return;
    }
    names_.emplace_back(name, 1);
    if (!index_.empty()) {
      index_.emplace(name, names_.size() - 1);
    } else if (names_.size() > kLinear) {
      for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i].first, i);
    }
  }
  void remove(std::string_view name) {
    const size_t at = find(name);
    VESK_ASSERT(at != kNone);
    if (--names_[at].second > 0) return;
    if (!index_.empty()) index_.erase(names_[at].first);
    if (at + 1 != names_.size()) {
      names_[at] = names_.back();
      if (!index_.empty()) index_[names_[at].first] = at;
    }
    names_.pop_back();
  }

  std::vector<std::pair<std::string_view, uint32_t>> names_;  // each distinct name with its count
  std::unordered_map<std::string_view, size_t> index_;          // name to place in `names_`, past kLinear
};

/// Which items an exclusion can leave out. Only token lists have names; the
/// template tree specialises this for `Token`.
template <class T>
struct ListExclusion {
  static constexpr bool supported = false;
  static bool excluded(const T&, const ExcludedNames&) { return false; }
};

/// A number no other fold of token lists has used (`SharedList::fold_names`):
/// the first is 1, and no number comes twice in the life of the process.
uint64_t new_fold_generation();

/// What a block of a token list keeps of the last fold over it
/// (`SharedList::fold_names`): the bits it folded to and the fold's
/// generation. Folds on several threads may meet at one block: the pair is
/// written by one of them at a time (the others keep nothing) and a reader
/// takes the bits only when the generation it read before and after them is
/// its own, so bits are never read with another fold's generation. Writing
/// the block in place (only ever done by its one holder) drops them.
class FoldedBits {
 public:
  FoldedBits() = default;
  FoldedBits(const FoldedBits&) = delete;
  FoldedBits& operator=(const FoldedBits&) = delete;

  /// The bits kept for `generation`; false when none are.
  bool get(uint64_t generation, uint64_t& bits) const {
    if (generation_.load(std::memory_order_acquire) != generation) return false;
    bits = bits_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return generation_.load(std::memory_order_relaxed) == generation;
  }
  /// Keeps `bits` for `generation`, unless another fold is keeping its own
  /// at this moment.
  void keep(uint64_t generation, uint64_t bits) const {
    uint64_t before = generation_.load(std::memory_order_relaxed);
    if (before == kWriting ||
        !generation_.compare_exchange_strong(before, kWriting, std::memory_order_relaxed, std::memory_order_relaxed))
      return;
    std::atomic_thread_fence(std::memory_order_release);
    bits_.store(bits, std::memory_order_relaxed);
    generation_.store(generation, std::memory_order_release);
  }
  void forget() { generation_.store(kNone, std::memory_order_relaxed); }

 private:
  static constexpr uint64_t kNone = 0;
  static constexpr uint64_t kWriting = UINT64_MAX;
  mutable std::atomic<uint64_t> generation_{kNone};
  mutable std::atomic<uint64_t> bits_{0};
};

/// What a block of a list without names keeps in place of `FoldedBits`.
struct NoFoldedBits {
  void forget() {}
};

template <class T>
class SharedList {
  struct Block;

  /// A list joined into a block, standing before the block's own item `at`
  /// (or after the last item when `at` is their count).
  struct Part {
    uint32_t at;
    BlockRef<const Block> list;        // never null
    BlockRef<const NameSet> excluded;  // null: nothing left out
  };

  static constexpr size_t kUnknownSize = static_cast<size_t>(-1);

  /// A block's own items: cut from the parse's chunks like the block itself,
  /// so that a tree's lists are freed with their chunk, not one by one.
  using Items = ListItems<T>;

  struct Block final : SharedBlock {
    Items items;
    std::vector<Part, ListAllocator<Part>> parts;  // by `at`, in order
    /// With parts: the number of items the list yields, or kUnknownSize
    /// until a walk has counted them.
    mutable std::atomic<size_t> size{0};
    /// Of a token list: what the last fold over the block found.
    [[no_unique_address]] std::conditional_t<ListExclusion<T>::supported, FoldedBits, NoFoldedBits> folded;

    static void* operator new(size_t bytes) {
      static_assert(alignof(Block) <= kListBlockAlign);
      return take_list_block(bytes);
    }
    static void operator delete(void* block, size_t bytes) noexcept { give_list_block(block, bytes); }
  };

  /// The state of a walk over a block with parts.
  struct Walk {
    struct Frame {
      const Block* block;
      uint32_t item;            // next own item
      uint32_t part;            // next part
      const NameSet* excluded;  // what the part that opened this frame leaves out
    };
    std::vector<Frame> frames;
    ExcludedNames excluded;
  };

 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const T&;
  using const_reference = const T&;

  /// Reads the items in order. Copying an iterator copies its walk.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    const_iterator(const const_iterator& other)
        : cur_(other.cur_), end_(other.end_), owner_(other.owner_),
          walk_(other.walk_ ? std::make_unique<Walk>(*other.walk_) : nullptr) {}
    const_iterator(const_iterator&&) noexcept = default;
    const_iterator& operator=(const const_iterator& other) {
      if (this != &other) *this = const_iterator(other);
      return *this;
    }
    const_iterator& operator=(const_iterator&&) noexcept = default;

    const T& operator*() const { return *cur_; }
    const T* operator->() const { return cur_; }
    const_iterator& operator++() {
      if (++cur_ == end_) advance();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.cur_ == b.cur_; }

    /// The block that holds the current item: a reference to it keeps the
    /// item alive.
    const SharedBlock* owner() const { return owner_; }

   private:
    friend class SharedList;

    explicit const_iterator(const Block* block) {
      if (block->parts.empty()) {
        if (block->items.empty()) return;
        cur_ = block->items.data();
        end_ = cur_ + block->items.size();
        owner_ = block;
        return;
      }
      walk_ = std::make_unique<Walk>();
      // Room for the parts of a few levels at once: a list joined from the
      // lists of nested nodes opens a frame per level.
      walk_->frames.reserve(8);
      walk_->frames.push_back({block, 0, 0, nullptr});
      advance();
    }

    // Finds the next run of items at the end of the current one.
    void advance() {
      if (walk_) {
        while (!walk_->frames.empty()) {
          typename Walk::Frame& frame = walk_->frames.back();
          const Block* block = frame.block;
          if (frame.part < block->parts.size() && block->parts[frame.part].at == frame.item) {
            const Part& part = block->parts[frame.part++];
            const NameSet* excluded = part.excluded.get();
            if (excluded != nullptr) walk_->excluded.add(*excluded);
            walk_->frames.push_back({part.list.get(), 0, 0, excluded});
            continue;
          }
          const uint32_t run_end = frame.part < block->parts.size() ? block->parts[frame.part].at
                                                                    : static_cast<uint32_t>(block->items.size());
          if (frame.item < run_end) {
            const T* first = block->items.data() + frame.item;
            if (walk_->excluded.empty()) {
              frame.item = run_end;
              set_run(first, block->items.data() + run_end, block);
              return;
            }
            // Under an exclusion the items are yielded one by one.
            while (frame.item < run_end) {
              const T& item = block->items[frame.item++];
              if (!ListExclusion<T>::excluded(item, walk_->excluded)) {
                set_run(&item, &item + 1, block);
                return;
              }
            }
            continue;
          }
          if (frame.excluded != nullptr) walk_->excluded.remove(*frame.excluded);
          walk_->frames.pop_back();
        }
      }
      cur_ = end_ = nullptr;
      owner_ = nullptr;
    }

    void set_run(const T* first, const T* last, const Block* block) {
      cur_ = first;
      end_ = last;
      owner_ = block;
    }

    const T* cur_ = nullptr;  // null at the end
    const T* end_ = nullptr;
    const Block* owner_ = nullptr;
    std::unique_ptr<Walk> walk_;  // null for a block without parts
  };
  using iterator = const_iterator;

  SharedList() noexcept = default;
  SharedList(std::vector<T> items) {  // NOLINT: a list converts from a vector
    if (!items.empty()) {
      block_ = new Block;
      block_->items.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
  }
  SharedList(Items items) {  // NOLINT: a list converts from its items
    if (!items.empty()) {
      block_ = new Block;
      block_->items = std::move(items);
    }
  }
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  SharedList(const SharedList& other) noexcept : block_(other.block_) {
    if (block_ != nullptr) block_->retain();
  }
  SharedList(SharedList&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedList& operator=(const SharedList& other) noexcept {
    SharedList(other).swap(*this);
    return *this;
  }
  SharedList& operator=(SharedList&& other) noexcept {
    SharedList(std::move(other)).swap(*this);
    return *this;
  }
  SharedList& operator=(std::vector<T> items) { return *this = SharedList(std::move(items)); }
  SharedList& operator=(Items items) { return *this = SharedList(std::move(items)); }
  SharedList& operator=(std::initializer_list<T> items) { return *this = SharedList(items); }
  ~SharedList() {
    if (block_ != nullptr) block_->release();
  }

  void swap(SharedList& other) noexcept { std::swap(block_, other.block_); }

  // ---- Reading ----

  const_iterator begin() const { return block_ == nullptr ? const_iterator() : const_iterator(block_); }
  const_iterator end() const { return const_iterator(); }

  bool empty() const {
    if (block_ == nullptr) return true;
    if (block_->parts.empty()) return block_->items.empty();
    const size_t known = block_->size.load(std::memory_order_relaxed);
    return known != kUnknownSize ? known == 0 : begin() == end();
  }
  /// The number of items; counted once for a list with exclusions.
  size_t size() const {
    if (block_ == nullptr) return 0;
    if (block_->parts.empty()) return block_->items.size();
    size_t known = block_->size.load(std::memory_order_relaxed);
    if (known != kUnknownSize) return known;
    size_t count = 0;
    for (auto it = begin(); it != end(); ++it) ++count;
    block_->size.store(count, std::memory_order_relaxed);
    return count;
  }
  /// Whether the items lie in one array (no parts): positions are then read
  /// in constant time.
  bool is_flat() const { return block_ == nullptr || block_->parts.empty(); }

  /// The items of a flat list as one array (a list built by appending single
  /// items to a list of its own is flat). Stops on a list with parts.
  std::span<const T> flat() const {
    if (!is_flat()) vesk::stop("list is not flat");
    return block_ == nullptr ? std::span<const T>() : std::span<const T>(block_->items);
  }

  /// The item at `index`, which must be below `size()`. Constant time on a
  /// flat list, a walk to the item otherwise.
  const T& operator[](size_t index) const {
    if (is_flat()) return block_->items[index];
    auto it = begin();
    for (size_t i = 0; i < index; ++i) ++it;
    return *it;
  }
  const T& at(size_t index) const {
    if (index >= size()) vesk::stop("list index out of range");
    return (*this)[index];
  }
  const T& front() const { return *begin(); }
  const T& back() const { return (*this)[size() - 1]; }

  /// Calls `visit` on each item in order; a flat list is read as one array,
  /// without a walk.
  template <class Visit>
  void for_each(Visit&& visit) const {
    if (block_ == nullptr) return;
    if (block_->parts.empty()) {
      for (const T& item : block_->items) visit(item);
      return;
    }
    for (const T& item : *this) visit(item);
  }

  std::vector<T> to_vector() const {
    std::vector<T> out;
    if (is_flat()) {
      if (block_ != nullptr) out.assign(block_->items.begin(), block_->items.end());
      return out;
    }
    for (const T& item : *this) out.push_back(item);
    return out;
  }
  operator std::vector<T>() const { return to_vector(); }  // NOLINT: reads as a vector

  /// The block of the list (null when empty): two lists with one block are
  /// one value.
  const SharedBlock* block() const { return block_; }

  /// The union of `bits_of(item)` over the items the list yields, when each
  /// bit stands for one name: `bits_of(const T&)` gives the bit of an item's
  /// name (or none) and `left_out(const NameSet&)` the bits of the names of
  /// an exclusion. A block folds to the bits of its own items and of its
  /// parts, each part's less those its exclusion leaves out, so the items
  /// are read once per block, not once per walk through it. Each block
  /// keeps its bits under `generation` (from `new_fold_generation`), which
  /// must always stand for the same two functions: a later fold of the same
  /// generation over a list joined from blocks folded before reads only the
  /// blocks made since.
  template <class BitsOf, class LeftOut>
  uint64_t fold_names(uint64_t generation, BitsOf&& bits_of, LeftOut&& left_out) const
    requires ListExclusion<T>::supported
  {
    if (block_ == nullptr) return 0;
    uint64_t bits = 0;
    if (block_->folded.get(generation, bits)) return bits;
    // The blocks being folded, each above the block whose part it is, on a
    // stack of their own: no nesting depth grows the C stack. A block's
    // bits go to the block below it once its last part is in.
    struct Pending {
      const Block* block;
      size_t part;    // the parts before it are in `bits`
      uint64_t bits;  // its own items' and those parts' bits
    };
    const auto start = [&](const Block* block) {
      uint64_t own = 0;
      for (const T& item : block->items) own |= bits_of(item);
      return Pending{block, 0, own};
    };
    const auto take_part = [&](Pending& at, uint64_t part_bits) {
      const Part& part = at.block->parts[at.part++];
      at.bits |= part.excluded ? part_bits & ~left_out(*part.excluded) : part_bits;
    };
    std::vector<Pending> pending{start(block_)};
    while (true) {
      Pending& at = pending.back();
      if (at.part < at.block->parts.size()) {
        const Block* part = at.block->parts[at.part].list.get();
        uint64_t part_bits = 0;
        if (part->folded.get(generation, part_bits)) {
          take_part(at, part_bits);
        } else {
          pending.push_back(start(part));
        }
        continue;
      }
      at.block->folded.keep(generation, at.bits);
      bits = at.bits;
      pending.pop_back();
      if (pending.empty()) break;
      take_part(pending.back(), bits);
    }
    return bits;
  }

  /// Calls `rewrite(T&)` on the own items of every block the list reaches
  /// (its block and the blocks of its parts, to any depth) for which
  /// `first_visit(const SharedBlock*)` returns true. The items change in
  /// place, in blocks that other lists may share: this is for moving a
  /// subtree of a tree whose every other holder is about to be dropped
  /// unread, and `first_visit` must make sure each block is rewritten once.
  /// The rewrite moves items and must keep their names: what folds kept
  /// with the blocks (`fold_names`) stays.
  template <class FirstVisit, class Rewrite>
  void rewrite_shared_items(FirstVisit&& first_visit, Rewrite&& rewrite) const {
    if (block_ == nullptr) return;
    if (block_->parts.empty()) {
      if (first_visit(static_cast<const SharedBlock*>(block_)))
        for (const T& item : block_->items) rewrite(const_cast<T&>(item));
      return;
    }
    // The blocks still to visit, last in first out: the first ones in an
    // array here (a list with parts is mostly a handful of blocks), any
    // more on the heap. Entries on the heap are always the latest.
    constexpr size_t kInline = 16;
    const Block* near[kInline];
    size_t near_count = 0;
    std::vector<const Block*> far;
    const auto push = [&](const Block* block) {
      if (near_count < kInline) {
        near[near_count++] = block;
      } else {
        far.push_back(block);
      }
    };
    push(block_);
    while (near_count != 0) {
      const Block* block;
      if (!far.empty()) {
        block = far.back();
        far.pop_back();
      } else {
        block = near[--near_count];
      }
      if (!first_visit(static_cast<const SharedBlock*>(block))) continue;
      for (const T& item : block->items) rewrite(const_cast<T&>(item));
      for (const Part& part : block->parts) push(part.list.get());
    }
  }

  // ---- Appending: never copies the items already there ----

  void push_back(T item) { emplace_back(std::move(item)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    Block* block = appendable();
    if (!block->parts.empty()) add_size(1);
    return block->items.emplace_back(std::forward<A>(args)...);
  }
  /// Appends the items of `other`, sharing them.
  void append(const SharedList& other) { join(other, {}); }
  /// Appends the items of `other` without those the names of `excluded`
  /// leave out (all of them kept when `excluded` is null), sharing them.
  void append_excluding(const SharedList& other, BlockRef<const NameSet> excluded)
    requires ListExclusion<T>::supported
  {
    join(other, std::move(excluded));
  }
  /// Room for `count` items in a list of one's own.
  void reserve(size_t count) {
    if (count > 0) own_items().reserve(count);
  }

  // ---- Writing at positions: the list first takes a flat copy of its own ----

  T& operator[](size_t index) { return own_items()[index]; }
  T& at(size_t index) {
    if (index >= size()) vesk::stop("list index out of range");
    return own_items()[index];
  }
  T& front() { return own_items().front(); }
  T& back() { return own_items().back(); }
  void pop_back() {
    own_items().pop_back();
    if (block_->items.empty()) clear();
  }
  void resize(size_t count) {
    if (count == 0) return clear();
    own_items().resize(count);
  }
  void clear() { SharedList().swap(*this); }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.block_ == b.block_) return true;
    if (a.is_flat() && b.is_flat()) return a.flat_items() == b.flat_items();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) {
    if (a.is_flat()) return std::ranges::equal(a.flat_items(), b);
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static const Items& empty_items() {
    static const Items kEmpty;
    return kEmpty;
  }
  const Items& flat_items() const { return block_ == nullptr ? empty_items() : block_->items; }

  // A block this list alone holds and may append to: a new one when there is
  // none, the present one when unique, else a new block that joins the
  // present one as its first part.
  Block* appendable() {
    if (block_ == nullptr) {
      block_ = new Block;
    } else if (!block_->is_unique()) {
      auto* fresh = new Block;
      fresh->size.store(size_if_known(), std::memory_order_relaxed);
      fresh->parts.push_back(Part{0, BlockRef<const Block>::adopt(std::exchange(block_, nullptr)), {}});
      block_ = fresh;
    } else {
      block_->folded.forget();
    }
    return block_;
  }

  void join(const SharedList& other, BlockRef<const NameSet> excluded) {
    if (other.block_ == nullptr) return;
    if (excluded && excluded->names.empty()) excluded = {};
    if (block_ == nullptr && !excluded) {
      *this = other;  // the list is the other one
      return;
    }
    const size_t added = excluded ? kUnknownSize : other.size_if_known();
    // Taken before `appendable`, so that a list joined into itself is shared.
    auto shared = BlockRef<const Block>::share(other.block_);
    Block* block = appendable();
    if (block->parts.empty()) block->size.store(block->items.size(), std::memory_order_relaxed);
    block->parts.push_back(Part{static_cast<uint32_t>(block->items.size()), std::move(shared), std::move(excluded)});
    add_size(added);
  }

  size_t size_if_known() const {
    if (block_ == nullptr) return 0;
    if (block_->parts.empty()) return block_->items.size();
    return block_->size.load(std::memory_order_relaxed);
  }

  void add_size(size_t by) {
    size_t now = block_->size.load(std::memory_order_relaxed);
    block_->size.store(now == kUnknownSize || by == kUnknownSize ? kUnknownSize : now + by,
                       std::memory_order_relaxed);
  }

  // The items of a flat block of this list's own, made from a copy of the
  // list when the block is shared or has parts.
  Items& own_items() {
    if (block_ == nullptr) {
      block_ = new Block;
    } else if (!block_->is_unique() || !block_->parts.empty()) {
      auto* fresh = new Block;
      std::vector<T> copy = to_vector();
      fresh->items.assign(std::make_move_iterator(copy.begin()), std::make_move_iterator(copy.end()));
      SharedList old(std::move(*this));
      block_ = fresh;
    } else {
      block_->folded.forget();
    }
    return block_->items;
  }

  Block* block_ = nullptr;
};

}  // namespace tolvo::template_parser
