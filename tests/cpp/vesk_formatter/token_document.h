// A document built from a Python token stream, the way a formatter of
// token streams would write it: tokens as text, a space between tokens
// outside brackets, a group per bracket pair with an indented body whose
// tokens are separated by `SpaceOrBreak`, a hard line at each NEWLINE,
// indent regions for INDENT and DEDENT, an end-of-line comment as a line
// suffix (two spaces and its text) followed by `ExpandEnclosing`, and an
// own-line comment as text between hard lines. Printing it must give text
// that tokenizes to the same tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/format_element.h"

namespace vesk_test {

struct PyTokenText {
  std::string type;  // tokenize's type name: NAME, OP, NEWLINE, COMMENT, ...
  bool own_line;     // a comment alone on its line
  std::string text;
};

/// One file of a token listing: its path and its tokens.
struct TokenFile {
  std::string path;
  std::vector<PyTokenText> tokens;
};

/// The files of `listing`, the `tokens` output of token_print_oracle.py:
/// "F TAB path-hex" per file, then "type TAB o-or-dash TAB text-hex" per
/// token; other lines are skipped.
std::vector<TokenFile> parse_token_listing(std::string_view listing);

/// The document of `tokens` (NL tokens are skipped); texts measured with
/// tab width `tab_width`.
std::vector<vesk::FormatElement> token_document(const std::vector<PyTokenText>& tokens, uint8_t tab_width);

}  // namespace vesk_test
