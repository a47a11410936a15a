// TokenText: the text of a token, kept inline when short and otherwise shared
// with the template source it was cut from.
//
// A parse cuts every token from one source text. Copying each token's text
// into a string of its own would cost an allocation per long token and 32
// bytes per token record; a `TokenText` is 16 bytes, holds up to 15 bytes
// inline, and refers to a longer text as a range of a reference-counted
// `TextBlock` (the source of the parse, or a block of its own for a text
// given from elsewhere), which it keeps alive. The value is immutable: it
// reads as a `std::string_view` and compares by its bytes.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tolvo_template_parser/shared_list.h"
#include "vesk_support/word_loads.h"

namespace tolvo::template_parser {

/// A text that token texts refer into: the whole source of a parse (whose
/// string it shares) or a text of its own.
class TextBlock final : public SharedBlock {
 public:
  /// A block over `source`, which it keeps alive.
  static BlockRef<const TextBlock> of_source(std::shared_ptr<const std::string> source);
  /// A block holding a copy of `text`.
  static BlockRef<const TextBlock> of_copy(std::string_view text);

  std::string_view text() const { return text_; }

 private:
  TextBlock() = default;

  std::shared_ptr<const std::string> source_;  // the shared source, or null
  std::string own_;                            // the copy, without a source
  std::string_view text_;                      // `*source_` or `own_`
};

class TokenText {
 public:
  /// The longest text kept inline.
  static constexpr size_t kInlineMax = 15;

  TokenText() noexcept { set_empty(); }
  /// A copy of `text`: inline when short, else in a block of its own.
  TokenText(std::string_view text);  // NOLINT: a text converts to a token text
  TokenText(const std::string& text) : TokenText(std::string_view(text)) {}  // NOLINT
  TokenText(const char* text) : TokenText(std::string_view(text)) {}         // NOLINT
  /// The bytes [offset, offset + size) of `block`'s text: inline when short,
  /// else a reference to the block.
  TokenText(const TextBlock& block, size_t offset, size_t size);

  TokenText(const TokenText& other) noexcept : repr_(other.repr_) {
    if (!is_inline()) repr_.shared.block->retain();
  }
  TokenText(TokenText&& other) noexcept : repr_(other.repr_) { other.set_empty(); }
  TokenText& operator=(const TokenText& other) noexcept {
    if (!other.is_inline()) other.repr_.shared.block->retain();
    const Repr old = repr_;
    repr_ = other.repr_;
    release(old);
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    const Repr old = repr_;
    repr_ = other.repr_;
    other.set_empty();  // on a move to itself, the text is now empty and its reference released
    release(old);
    return *this;
  }
  ~TokenText() { release(repr_); }
  void swap(TokenText& other) noexcept { std::swap(repr_, other.repr_); }

  // ---- Reading: as a std::string_view ----

  std::string_view view() const noexcept {
    if (is_inline()) return {repr_.chars, inline_size()};
    return repr_.shared.block->text().substr(repr_.shared.offset, repr_.shared.size);
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT: reads as a view
  operator std::string() const { return std::string(view()); }  // NOLINT: converts like the string it replaces
  std::string str() const { return std::string(view()); }

  const char* data() const noexcept { return view().data(); }
  size_t size() const noexcept { return is_inline() ? inline_size() : repr_.shared.size; }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t index) const noexcept { return data()[index]; }
  char front() const noexcept { return *data(); }
  char back() const noexcept { return data()[size() - 1]; }

  bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view part) const noexcept { return view().find(part) != std::string_view::npos; }
  bool contains(char c) const noexcept { return view().find(c) != std::string_view::npos; }
  size_t find(std::string_view part, size_t from = 0) const noexcept { return view().find(part, from); }
  size_t find(char c, size_t from = 0) const noexcept { return view().find(c, from); }
  size_t rfind(std::string_view part, size_t from = std::string_view::npos) const noexcept {
    return view().rfind(part, from);
  }
  size_t rfind(char c, size_t from = std::string_view::npos) const noexcept { return view().rfind(c, from); }
  size_t find_first_of(std::string_view chars, size_t from = 0) const noexcept {
    return view().find_first_of(chars, from);
  }
  size_t find_first_not_of(std::string_view chars, size_t from = 0) const noexcept {
    return view().find_first_not_of(chars, from);
  }
  size_t find_last_not_of(std::string_view chars, size_t from = std::string_view::npos) const noexcept {
    return view().find_last_not_of(chars, from);
  }
  std::string_view substr(size_t from, size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }
  int compare(std::string_view other) const noexcept { return view().compare(other); }

  /// The bytes [from, from + count) (clamped to the text; `from` at most
  /// `size()`), sharing this text's block when they do not fit inline.
  TokenText sub(size_t from, size_t count = std::string_view::npos) const;
  /// The same bytes as `text` when it lies inside `block`'s text, as a
  /// reference to the block; a copy otherwise.
  [[gnu::always_inline]] static TokenText within(const TextBlock& block, std::string_view text) {
    const std::string_view all = block.text();
    // Compared as integers: the pointers may belong to different arrays.
    const auto first = reinterpret_cast<uintptr_t>(all.data());
    const auto at = reinterpret_cast<uintptr_t>(text.data());
    if (at >= first && at - first <= all.size() && text.size() <= all.size() - (at - first)) {
      // Most token texts are short: they are stored here, without a call.
      if (text.size() <= kInlineMax) return TokenText(InlineText{}, text);
      return TokenText(block, at - first, text.size());
    }
    return TokenText(text);
  }

  // One overload per kind of operand, so that none is reached through two
  // conversions.
  friend bool operator==(const TokenText& a, const TokenText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const TokenText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TokenText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const TokenText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TokenText& a, const TokenText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const TokenText& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }

  friend std::ostream& operator<<(std::ostream& out, const TokenText& text);

  // ---- Joining with strings: a new std::string ----

  friend std::string operator+(std::string a, const TokenText& b) { return std::move(a.append(b.view())); }
  friend std::string operator+(const char* a, const TokenText& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(char a, const TokenText& b) { return std::string(1, a).append(b.view()); }
  friend std::string operator+(const TokenText& a, std::string_view b) { return a.str().append(b); }
  friend std::string operator+(const TokenText& a, const char* b) { return a.str().append(b); }
  friend std::string operator+(const TokenText& a, char b) { return a.str() += b; }

 private:
  // Inline: the bytes, with the last byte `kInlineTag | size`. Shared: the
  // block, the range's offset and size; both below 2^31, so the last byte
  // (the top byte of `size` on a little-endian machine) never has the tag.
  static_assert(std::endian::native == std::endian::little);
  static constexpr unsigned char kInlineTag = 0x80;
  struct Shared {
    const TextBlock* block;
    uint32_t offset;
    uint32_t size;
  };
  union Repr {
    char chars[16];
    Shared shared;
  };
  static_assert(sizeof(Repr) == 16);

  static bool is_inline(const Repr& repr) noexcept {
    return (static_cast<unsigned char>(repr.chars[15]) & kInlineTag) != 0;
  }
  bool is_inline() const noexcept { return is_inline(repr_); }
  size_t inline_size() const noexcept { return static_cast<unsigned char>(repr_.chars[15]) & ~kInlineTag; }
  static void release(const Repr& repr) noexcept {
    if (!is_inline(repr)) repr.shared.block->release();
  }

  // Every write of the representation is one 16-byte store of two words
  // made in registers. Token texts are copied whole right after they are
  // made; a copy that reads back bytes stored in several narrower pieces
  // would wait for each of those stores to complete.
  void store(uint64_t low, uint64_t high) noexcept {
    using Words = uint64_t __attribute__((vector_size(16)));
    const Words words = {low, high};
    std::memcpy(&repr_, &words, sizeof(repr_));
  }
  void set_empty() noexcept { store(0, uint64_t{kInlineTag} << 56); }

  /// `text` (at most `kInlineMax` bytes) inline.
  void set_inline(std::string_view text) noexcept {
    // The bytes are gathered with loads inside the text only: two that
    // overlap when the text is not a multiple of their width (the bytes they
    // share agree), the second shifted into place.
    const char* at = text.data();
    const size_t size = text.size();
    uint64_t low = 0, high = 0;
    if (size >= 8) {
      low = vesk::load_word(at);
      if (size > 8) high = vesk::load_word(at + size - 8) >> (8 * (16 - size));
    } else if (size > 0) {
      low = vesk::short_tail_word(at, size);
    }
    store(low, high | uint64_t{kInlineTag | size} << 56);
  }
  /// Marks the constructor that stores a short text inline.
  struct InlineText {};
  /// `text` (at most `kInlineMax` bytes) inline.
  TokenText(InlineText, std::string_view text) noexcept { set_inline(text); }
  void set_shared(const TextBlock& block, size_t offset, size_t size);

  Repr repr_;
};

}  // namespace tolvo::template_parser

template <>
struct std::hash<tolvo::template_parser::TokenText> {
  size_t operator()(const tolvo::template_parser::TokenText& text) const noexcept {
    return std::hash<std::string_view>()(text.view());
  }
};
