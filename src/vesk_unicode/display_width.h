// The display width of a character: the columns it takes in a monospaced
// terminal or editor, as the document printer counts them.
//
// The widths come from ICU (Unicode 15.0 with ICU 72): East Asian Wide and
// Fullwidth characters take 2 columns; nonspacing and enclosing marks (Mn,
// Me), format characters (Cf) and the Hangul medial vowels and final
// consonants U+1160..U+11FF take 0; control characters (below U+0020 and
// U+007F..U+009F) take 0; every other code point takes 1. The zero-width
// classes win over the East Asian width, so a combining mark inside a wide
// block (U+302A, U+3099) adds nothing to the character it combines with.
#pragma once

#include <cstdint>

namespace vesk {

/// The columns `cp` takes: 0, 1 or 2. Tab and line feed are the caller's to
/// handle (they count as control characters here, 0).
uint32_t display_width(char32_t cp);

}  // namespace vesk
