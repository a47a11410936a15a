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

  TokenText() noexcept { set_inline_size(0); }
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
  TokenText(TokenText&& other) noexcept : repr_(other.repr_) { other.set_inline_size(0); }
  TokenText& operator=(const TokenText& other) noexcept {
    TokenText(other).swap(*this);
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    TokenText(std::move(other)).swap(*this);
    return *this;
  }
  ~TokenText() {
    if (!is_inline()) repr_.shared.block->release();
  }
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
  static TokenText within(const TextBlock& block, std::string_view text);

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

  bool is_inline() const noexcept { return (static_cast<unsigned char>(repr_.chars[15]) & kInlineTag) != 0; }
  size_t inline_size() const noexcept { return static_cast<unsigned char>(repr_.chars[15]) & ~kInlineTag; }
  void set_inline_size(size_t size) noexcept { repr_.chars[15] = static_cast<char>(kInlineTag | size); }
  void set_inline(std::string_view text) noexcept {
    std::memcpy(repr_.chars, text.data(), text.size());
    set_inline_size(text.size());
  }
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
