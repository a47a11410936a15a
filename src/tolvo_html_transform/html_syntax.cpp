// Byte classes, element-name sets and the raw-text end search.
#include "tolvo_html_transform/html_syntax.h"

#include <array>
#include <cstring>
#include <span>

#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::html {
namespace {

// The element-name tests fold a name to lower case in a small fixed buffer and compare it with one
// of two sets, while the search helpers take an offset into the whole input and give one back. The
// set test takes string views, so the header's C strings are converted here at compile time.
constexpr std::array<std::string_view, std::size(kVoidElements)> kVoidViews = [] {
  std::array<std::string_view, std::size(kVoidElements)> views{};
  for (size_t i = 0; i < views.size(); ++i) views[i] = kVoidElements[i];
  return views;
}();

constexpr std::string_view kRawTextElements[] = {"script", "style", "textarea", "title"};

// True when `name`, folded to lower case, is one of `set`, whose names are
// lower case, non-empty and at most N bytes long.
template <size_t N>
bool in_folded_set(std::string_view name, std::span<const std::string_view> set) {
  // The length bound keeps the copy below inside the buffer, and refusing an empty name makes
  // reading its first byte valid.
  if (name.empty() || name.size() > N) return false;
  std::array<char, N> buffer;
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = ascii_lower(name[i]);
  std::string_view folded(buffer.data(), name.size());
  for (std::string_view candidate : set) {
    // The first byte rules out most names before a full comparison.
    if (candidate[0] == folded[0] && candidate == folded) return true;
  }
  return false;
}

}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The longest void name, "source", has 6 bytes; a longer one added to the set would never match
// unless this bound grew too.
bool is_void_element(std::string_view name) { return in_folded_set<6>(name, kVoidViews); }

bool is_raw_text_element(std::string_view name) { return in_folded_set<8>(name, kRawTextElements); }

size_t find_raw_text_close(std::string_view html, size_t from, std::string_view name) {
  const size_t n = html.size();
  while (from < n) {
    const void* hit = std::memchr(html.data() + from, '<', n - from);
    if (hit == nullptr) return std::string_view::npos;
    size_t lt = static_cast<size_t>(static_cast<const char*>(hit) - html.data());
    size_t name_at = lt + 2;
    // The length test comes first, so reading the byte after `<` stays in range.
    if (name_at + name.size() <= n && html[lt + 1] == '/' && ascii_iequal(html.substr(name_at, name.size()), name)) {
      size_t after = name_at + name.size();
      // For "title", `</titles>` does not close the body, but a `</title` cut off by the end of
      // the input does.
      if (after == n || is_ascii_whitespace(html[after]) || html[after] == '/' || html[after] == '>') return lt;
    }
    // Resuming one byte on lets `<</script>` match at its second `<`.
    from = lt + 1;
  }
  return std::string_view::npos;
}

bool is_valid_attribute_name(std::string_view name) {
  if (name.empty() || !vesk::is_valid_utf8(name)) return false;
  for (size_t at = 0; at < name.size();) {
    const vesk::Utf8Char c = vesk::decode_utf8_at(name, at, name.size());
    const char32_t cp = c.code_point;
    // The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both give 0xFFFE.
    if (cp <= 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == '"' || cp == '\'' || cp == '>' || cp == '/' ||
        cp == '=' || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE ||
        vesk::leading_white_space(name.substr(at, c.length)) != 0) {
      return false;
    }
    at += c.length;
  }
  return true;
}

bool opens_markup(std::string_view html, size_t at) {
  if (at + 1 >= html.size()) return false;
  const char next = html[at + 1];
  return is_ascii_letter(next) || next == '/' || next == '!' || next == '?';
}

// A `from` already past the end comes back unchanged.
size_t skip_ascii_whitespace(std::string_view html, size_t from) {
  while (from < html.size() && is_ascii_whitespace(html[from])) ++from;
  return from;
}

}  // namespace tolvo::html
