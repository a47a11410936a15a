// ShortString: a UTF-8 name held inline up to 24 bytes, on the heap beyond.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesk::db {

/// An immutable string whose text of up to 24 bytes is stored inside the
/// object; a longer text takes one allocation of exactly its length.
class ShortString {
 public:
  static constexpr size_t kInline = 24;

  ShortString() : size_(0) {}
  explicit ShortString(std::string_view text) : size_(static_cast<uint32_t>(text.size())) {
    if (size_ <= kInline) {
      std::memcpy(inline_, text.data(), size_);
    } else {
      heap_ = new char[size_];
      std::memcpy(heap_, text.data(), size_);
    }
  }
  ShortString(const ShortString& other) : ShortString(other.view()) {}
  ShortString(ShortString&& other) noexcept : size_(other.size_) {
    std::memcpy(inline_, other.inline_, kInline);  // the pointer, when on the heap
    other.size_ = 0;
  }
  ShortString& operator=(ShortString other) noexcept {
    swap(other);
    return *this;
  }
  ~ShortString() {
    if (on_heap()) delete[] heap_;
  }

  std::string_view view() const { return {on_heap() ? heap_ : inline_, size_}; }
  size_t size() const { return size_; }
  /// Whether the text lives in an allocation of its own.
  bool on_heap() const { return size_ > kInline; }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }

 private:
  void swap(ShortString& other) noexcept {
    char buffer[kInline];
    std::memcpy(buffer, inline_, kInline);
    std::memcpy(inline_, other.inline_, kInline);
    std::memcpy(other.inline_, buffer, kInline);
    std::swap(size_, other.size_);
  }

  uint32_t size_;
  union {
    char inline_[kInline];
    char* heap_;
  };
};

}  // namespace vesk::db
