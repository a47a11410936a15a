// The printer's output text, written through a cursor into storage kept
// ahead of it, so that writing a token is a fixed-size copy rather than a
// call per append.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vesk::printer {

/// The text written so far. Its storage always holds at least `kSlack`
/// bytes past the written length: a writer through a cursor may use
/// `kBatchRoom` of them without asking for room, and `append_short` may
/// overwrite `kShortText` more.
class Output {
 public:
  /// The bytes `append_short` copies whatever the length.
  static constexpr size_t kShortText = 16;
  /// Room past the cursor that needs no request: a batch of 64 short texts.
  static constexpr size_t kBatchRoom = 64 * kShortText;

  /// No storage yet.
  Output() = default;
  /// Storage for `capacity` bytes of text (and the slack), rounded up to a
  /// power of two.
  explicit Output(size_t capacity) { grow(capacity); }
  /// Storage for `capacity` bytes of text (and the slack), reusing that of
  /// `storage` (an earlier output's, handed back by `release_storage`).
  Output(std::string&& storage, size_t capacity) : storage_(std::move(storage)) {
    if (storage_.size() < capacity + kSlack) grow(capacity);
  }

  size_t size() const { return length_; }
  const char* data() const { return storage_.data(); }
  /// The bytes the storage holds without growing, slack included.
  size_t storage_capacity() const { return storage_.capacity(); }

  void append(std::string_view text) {
    reserve_more(text.size());
    if (!text.empty()) std::memcpy(storage_.data() + length_, text.data(), text.size());
    length_ += text.size();
  }
  /// Appends text[0, length) for a `text` with `Readable` readable bytes and
  /// `length <= Readable`: one fixed-size copy.
  template <size_t Readable = kShortText>
  void append_short(const char* text, size_t length) {
    static_assert(Readable <= kShortText);
    reserve_more(kShortText);
    std::memcpy(storage_.data() + length_, text, Readable);
    length_ += length;
  }
  void append(char c) {
    reserve_more(1);
    storage_[length_++] = c;
  }
  void append(size_t count, char c) {
    reserve_more(count);
    std::memset(storage_.data() + length_, c, count);
    length_ += count;
  }
  /// The cursor, with room for `count` bytes past it plus `kShortText` more
  /// that may be overwritten; valid until the next call that writes.
  char* cursor_with_room(size_t count) {
    reserve_more(count);
    return storage_.data() + length_;
  }
  /// The end of the room past the cursor: `cursor_with_room(count)` leaves
  /// at least `count + kBatchRoom` bytes before it, and a cursor may write
  /// up to here (and overwrite `kShortText` more past it).
  char* room_end() { return storage_.data() + storage_.size() - kShortText; }
  /// Ends the text at `cursor`, a pointer from `cursor_with_room` moved
  /// ahead by the bytes written there.
  void advance_to(const char* cursor) { length_ = static_cast<size_t>(cursor - storage_.data()); }
  /// The text, cut to the written length; the output is empty afterwards.
  std::string take() {
    storage_.resize(length_);
    length_ = 0;
    return std::move(storage_);
  }
  /// A copy of the text, sized to it; the output is empty afterwards and
  /// keeps its storage.
  std::string take_copy() {
    std::string text(storage_.data(), length_);
    length_ = 0;
    return text;
  }
  /// The storage, for another output to reuse; this output has none left.
  std::string release_storage() {
    length_ = 0;
    return std::move(storage_);
  }

 private:
  static constexpr size_t kSlack = kBatchRoom + kShortText;

  // New storage comes in powers of two: a text taken with its storage
  // (`take`) and released before the next print leaves a block of the size
  // that outputs of about the same length ask for, which the allocator
  // hands back as it is, still in cache, instead of cutting new storage
  // for every output.
  static size_t storage_size(size_t bytes) { return bytes > SIZE_MAX / 2 ? bytes : std::bit_ceil(bytes); }

  void reserve_more(size_t count) {
    if (storage_.size() - length_ < count + kSlack) grow(std::max(storage_.size() * 2, length_ + count + kSlack));
  }
  // Sizes the storage to `size` bytes (and the slack) without initialising
  // them: in place when the string has the capacity, else in new storage
  // (at least twice as large) to which only the written text moves (an
  // earlier output's bytes past it are never read).
  void grow(size_t size) {
    const size_t wanted = size + kSlack;
    auto uninitialised = [](char*, size_t n) { return n; };
    if (wanted <= storage_.capacity()) {
      storage_.resize_and_overwrite(wanted, uninitialised);
      return;
    }
    std::string bigger;
    bigger.reserve(storage_size(std::max(wanted, 2 * storage_.capacity())));
    bigger.resize_and_overwrite(wanted, uninitialised);
    if (length_ != 0) std::memcpy(bigger.data(), storage_.data(), length_);
    storage_ = std::move(bigger);
  }

  std::string storage_;
  size_t length_ = 0;  // the bytes written
};

}  // namespace vesk::printer
