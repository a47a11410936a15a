// Line questions answered directly on a text: where a line starts, whether a
// range holds a line break, and the fast search for line breaks.
//
// A line break is a line feed, a carriage return, or a carriage return
// followed by a line feed (one break of two bytes). Every offset handed to
// these functions must lie on a character boundary of the text and not after
// its end; anything else stops the call.
#pragma once

#include <cstddef>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace vesk {

/// The offset where the line holding `offset` begins: just after the last line
/// feed or carriage return before `offset`. On the first line this is 0, or 3
/// when `text` begins with the byte order mark and `offset` is past it (the
/// mark is not part of the line). An offset that directly follows a line break
/// is its own line start. The result never exceeds `offset`.
TextSize line_start(std::string_view text, TextSize offset);

/// Whether the slice of `text` covered by `range` holds a line feed or a
/// carriage return. Both ends of `range` must be character boundaries of
/// `text`; an empty range holds none.
bool contains_line_break(std::string_view text, TextRange range);

/// The position of the first line feed or carriage return in `text` at or
/// after `from` (`from` <= text.size()), or text.size() when there is none.
/// Searches many bytes at a time.
size_t find_line_break(std::string_view text, size_t from);

/// The position of the last line feed or carriage return in text[0, end)
/// (`end` <= text.size()), or std::string_view::npos when there is none.
size_t rfind_line_break(std::string_view text, size_t end);

}  // namespace vesk
