// Bounded echoes of caller input in error texts: a quoted argument and a
// line shown around an error's column keep at most a fixed number of
// characters, so that a message stays small whatever the input's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

/// The most characters (Unicode scalar values, counted on UTF-8) of caller
/// input that an error text shows.
inline constexpr size_t kQuotedCharacters = 200;

/// The mark that stands for the characters an error text leaves out.
inline constexpr std::string_view kElision = "\u2026";

/// The longest prefix of `text` that holds at most `limit` characters. The
/// cut falls before a byte that starts a character, never inside one (a
/// UTF-8 continuation byte belongs to the character before it).
std::string_view leading_characters(std::string_view text, size_t limit = kQuotedCharacters);

/// `text` itself when it has at most `limit` characters, else its first
/// `limit` characters followed by "…".
std::string bounded_quote(std::string_view text, size_t limit = kQuotedCharacters);

/// Appends `bounded_quote(text, limit)` to `out` (no copy of the whole text).
void append_bounded_quote(std::string& out, std::string_view text, size_t limit = kQuotedCharacters);

/// Appends the texts of `items` (each convertible to `std::string_view`)
/// joined by `separator`, as `append_bounded_quote` appends one text: a list
/// of at most `limit` characters whole, a longer one as its first `limit`
/// characters and "…". Reads no more of the items than that needs, so a
/// list of huge names or of very many names costs what its message shows.
template <class Items>
void append_bounded_join(std::string& out, const Items& items, std::string_view separator,
                         size_t limit = kQuotedCharacters) {
  // A character has at most 4 bytes: a list longer than this many bytes has
  // more than `limit` characters, and the cut falls inside what is kept.
  const size_t enough = 4 * limit + 4;
  std::string joined;
  bool first = true;
  for (const auto& item : items) {
    if (!first) joined.append(separator);
    first = false;
    const std::string_view text(item);
    joined.append(text.substr(0, enough + 1));
    if (joined.size() > enough) break;
  }
  append_bounded_quote(out, joined, limit);
}

/// The part of one line that an error text shows around the character at
/// `column` (0-based, in characters): at most `limit` characters of the
/// line, the column about in their middle when the line is longer; a cut
/// head or tail is shown as one "…".
struct LineExcerpt {
  /// The shown text: "…" when the head is cut, the kept characters, "…"
  /// when the tail is cut.
  std::string text;
  /// Characters of the line before the first kept one (0 when the head is
  /// not cut).
  size_t first_kept = 0;
  /// Characters kept from the line.
  size_t kept = 0;
  /// Whether characters before or after the kept ones were left out.
  bool head_cut = false;
  bool tail_cut = false;

  /// Where the character at `column` of the line (0-based) shows in `text`,
  /// in characters: a column before the kept ones shows on the head's "…"
  /// (or at 0), one after them on the tail's "…" when the tail is cut; an
  /// uncut line keeps every column as it is, also past its end.
  size_t shown_column(size_t column) const;
};

/// The excerpt of `line` around `column` (characters, 0-based; a column past
/// the line's end is taken as its end).
LineExcerpt line_excerpt(std::string_view line, size_t column, size_t limit = kQuotedCharacters);

}  // namespace vesk
