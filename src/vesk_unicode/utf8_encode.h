// Encoding one character as UTF-8.
#pragma once

#include <string>

namespace vesk {

/// Appends the UTF-8 encoding of `cp` (a Unicode scalar value) to `out`.
void append_utf8(char32_t cp, std::string& out);

}  // namespace vesk
