// NFKC normalisation: the form in which names that differ only by
// compatibility characters (the "ﬁ" ligature, full-width letters) compare
// equal.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

/// Appends the NFKC normalisation of `text` (UTF-8) to `out`. ASCII text is
/// its own normalisation and is copied without a call into the Unicode
/// tables. Ill-formed sequences normalise to U+FFFD. Stops when the
/// normalisation data is missing from the process.
void append_nfkc(std::string_view text, std::string& out);

/// The NFKC normalisation of `text`.
inline std::string to_nfkc(std::string_view text) {
  std::string out;
  append_nfkc(text, out);
  return out;
}

}  // namespace vesk
