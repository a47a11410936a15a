// Finding escapes of surrogate code points in the source of string literals.
//
// The parser decodes `\ud800` to `\udfff` (and their `\U` forms) to U+FFFD
// without an error, so a rewritten literal would not hold what the source
// asked for. The rewrite refuses such literals; this reads the escapes in
// the literal's source text to find them.
#pragma once

#include <string_view>

namespace tolvo::safe_eval {

/// The first `\uXXXX` or `\UXXXXXXXX` escape in `literal_source` that names a
/// code point from U+D800 to U+DFFF, as written; empty when there is none.
/// `literal_source` is the source text of a string part or of the literal
/// text of an f-string or t-string whose escapes are processed (not raw). A
/// backslash escapes the character after it, so `\\ud800` holds no escape.
std::string_view find_surrogate_escape(std::string_view literal_source);

}  // namespace tolvo::safe_eval
