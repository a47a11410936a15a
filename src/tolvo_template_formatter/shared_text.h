// An immutable text whose copies share one buffer: the replacement texts
// that the plans of one run take over from element to element and from pass
// to pass.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tolvo::template_formatter {

/// A text that never changes once made. A text of at most `kInline` bytes is
/// held in the object; a longer one is held once, in a block counting the
/// copies that share it, so that copying a text costs no allocation and no
/// byte copy. The count is not atomic: a text and its copies stay on the
/// thread of the formatter call that made them (a call keeps nothing once
/// it returns). Compares and prints as its bytes.
class SharedText {
 public:
  static constexpr size_t kInline = 15;

  SharedText() noexcept = default;
  /// Takes `text` over; a long text keeps its buffer.
  SharedText(std::string text) {  // NOLINT(google-explicit-constructor): replacements are built from strings
    if (text.size() <= kInline)
      set_inline(text);
    else
      block_ = new Block{1, std::move(text)};
  }
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT(google-explicit-constructor)

  SharedText(const SharedText& other) noexcept : block_(other.block_), size_(other.size_) {
    std::memcpy(bytes_, other.bytes_, kInline);
    if (block_ != nullptr) ++block_->copies;
  }
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)), size_(other.size_) {
    std::memcpy(bytes_, other.bytes_, kInline);
    other.size_ = 0;
  }
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText copy(other);
    swap(copy);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~SharedText() {
    if (block_ != nullptr && --block_->copies == 0) delete block_;
  }

  std::string_view view() const noexcept {
    return block_ != nullptr ? std::string_view(block_->text) : std::string_view(bytes_, size_);
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  size_t size() const noexcept { return block_ != nullptr ? block_->text.size() : size_; }
  bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }
  /// Against any text that reads as a `std::string_view` (a `std::string`,
  /// a literal): its bytes.
  template <class Text>
    requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>)
  friend bool operator==(const SharedText& a, const Text& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

 private:
  struct Block {
    size_t copies;
    std::string text;
  };

  void set_inline(std::string_view text) noexcept {
    size_ = static_cast<uint8_t>(text.size());
    std::memcpy(bytes_, text.data(), text.size());
  }
  void swap(SharedText& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(size_, other.size_);
    char bytes[kInline];
    std::memcpy(bytes, bytes_, kInline);
    std::memcpy(bytes_, other.bytes_, kInline);
    std::memcpy(other.bytes_, bytes, kInline);
  }

  Block* block_ = nullptr;  // the text when longer than `kInline`, shared with its copies
  uint8_t size_ = 0;        // the inline text's length
  char bytes_[kInline] = {};
};

}  // namespace tolvo::template_formatter
