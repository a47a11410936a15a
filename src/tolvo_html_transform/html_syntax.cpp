// Byte classes, element-name sets and the raw-text end search.
#include "tolvo_html_transform/html_syntax.h"

#include <array>
#include <cstring>

namespace tolvo::html {
namespace {

constexpr std::array<std::string_view, std::size(kVoidElements)> kVoidViews = [] {
  std::array<std::string_view, std::size(kVoidElements)> views{};
  for (size_t i = 0; i < views.size(); ++i) views[i] = kVoidElements[i];
  return views;
}();

constexpr std::string_view kRawTextElements[] = {"script", "style", "textarea", "title"};

// Folds `name` into `buffer` when it is no longer than the longest name of a
// set, else returns an empty view (no set holds an empty name).
template <size_t N>
std::string_view fold_short(std::string_view name, std::array<char, N>& buffer) {
  if (name.empty() || name.size() > N) return {};
  for (size_t i = 0; i < name.size(); ++i) buffer[i] = ascii_lower(name[i]);
  return std::string_view(buffer.data(), name.size());
}

}  // namespace

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_void_element(std::string_view name) {
  std::array<char, 6> buffer;
  std::string_view folded = fold_short(name, buffer);
  if (folded.empty()) return false;
  for (std::string_view v : kVoidViews) {
    // The first byte rules out most names before a full comparison.
    if (v[0] == folded[0] && v == folded) return true;
  }
  return false;
}

bool is_raw_text_element(std::string_view name) {
  std::array<char, 8> buffer;
  std::string_view folded = fold_short(name, buffer);
  if (folded.empty()) return false;
  for (std::string_view r : kRawTextElements) {
    if (r == folded) return true;
  }
  return false;
}

size_t find_raw_text_close(std::string_view html, size_t from, std::string_view name) {
  const size_t n = html.size();
  while (from < n) {
    const void* hit = std::memchr(html.data() + from, '<', n - from);
    if (hit == nullptr) return std::string_view::npos;
    size_t lt = static_cast<size_t>(static_cast<const char*>(hit) - html.data());
    size_t name_at = lt + 2;
    if (name_at + name.size() <= n && html[lt + 1] == '/' && ascii_iequal(html.substr(name_at, name.size()), name)) {
      size_t after = name_at + name.size();
      if (after == n || is_ascii_whitespace(html[after]) || html[after] == '/' || html[after] == '>') return lt;
    }
    from = lt + 1;
  }
  return std::string_view::npos;
}

size_t skip_ascii_whitespace(std::string_view html, size_t from) {
  while (from < html.size() && is_ascii_whitespace(html[from])) ++from;
  return from;
}

}  // namespace tolvo::html
