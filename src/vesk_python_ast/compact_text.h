// Name and Text: immutable UTF-8 texts of the syntax tree, 20 bytes each.
//
// A text of up to 16 bytes is held inside the value itself; a longer one lives
// in a heap block. The two kinds differ only in what a copy does with that
// block: a `Name` (identifier text) shares it by an atomic reference count,
// a `Text` (literal contents, escape-command text) duplicates it. Neither ever
// points into the parsed source. Moving a value that holds its text inline
// moves the bytes, so views taken from it end with the move.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesk {

namespace detail {

template <bool kShared>
class CompactText {
 public:
  /// Texts up to this many bytes are held inline.
  static constexpr uint32_t kInlineCapacity = 16;

  CompactText() = default;
  /// Copies `text`. Stops with "capacity overflow" past 2^32 - 1 bytes.
  explicit CompactText(std::string_view text) {
    // Short texts, the common case, are copied here without a call.
    if (text.size() <= kInlineCapacity) {
      size_ = static_cast<uint32_t>(text.size());
      copy_short(text.data(), size_);
    } else {
      assign(text);
    }
  }
  CompactText(const CompactText& other);
  CompactText(CompactText&& other) noexcept : size_(other.size_) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.size_ = 0;
  }
  CompactText& operator=(const CompactText& other);
  CompactText& operator=(CompactText&& other) noexcept;
  ~CompactText() {
    if (size_ > kInlineCapacity) release_heap();
  }

  std::string_view view() const { return {data(), size_}; }
  const char* data() const { return size_ > kInlineCapacity ? heap_data() : bytes_; }
  uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Whether the text lives in a heap block rather than inline.
  bool is_heap() const { return size_ > kInlineCapacity; }
  /// The address of the heap block (shared between the copies of a `Name`),
  /// or null while the text is inline.
  const void* heap_address() const { return is_heap() ? heap_block() : nullptr; }
  /// The bytes of the heap block: the text, after an 8-byte reference count
  /// for a `Name`; 0 while the text is inline.
  size_t heap_block_bytes() const { return is_heap() ? size_ + (kShared ? kSharedHeaderBytes : 0) : 0; }

  /// The reference count before the text in a shared block.
  static constexpr size_t kSharedHeaderBytes = 8;

  friend bool operator==(const CompactText& a, const CompactText& b) { return a.view() == b.view(); }
  friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }

 private:
  void assign(std::string_view text);
  void release_heap();
  // Copies `n` bytes (at most 16) from `from` into `bytes_`, reading no byte
  // past them: two overlapping word copies for 8 to 16 bytes, and so on down.
  void copy_short(const char* from, uint32_t n) {
    if (n >= 8) {
      std::memcpy(bytes_, from, 8);
      std::memcpy(bytes_ + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(bytes_, from, 4);
      std::memcpy(bytes_ + n - 4, from + n - 4, 4);
    } else if (n != 0) {
      bytes_[0] = from[0];
      bytes_[n / 2] = from[n / 2];
      bytes_[n - 1] = from[n - 1];
    }
  }
  const char* heap_data() const;
  void* heap_block() const {
    void* block;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }

  uint32_t size_ = 0;
  // The text when size_ <= 16; otherwise the first 8 bytes hold the address
  // of its heap block (copied in and out with memcpy, so the value needs only
  // 4-byte alignment).
  char bytes_[kInlineCapacity] = {};
};

extern template class CompactText<true>;
extern template class CompactText<false>;

}  // namespace detail

/// The text of an identifier; copies share a long text by reference count.
using Name = detail::CompactText<true>;
/// An owned literal or command text; copies duplicate a long text.
using Text = detail::CompactText<false>;

}  // namespace vesk
