// The forms of the texts the Fluent parser cuts for a tree: names, callees,
// number literals, the raw text of string literals and the text of
// patterns. A tree that did not come from the parser (one read back from a
// record another program wrote) is checked with these before any of its
// texts is written into Fluent source again, where a text of another form
// would change the syntax around it.
#pragma once

#include <string_view>

namespace vesk::fluent {

/// A name: an ASCII letter, then ASCII letters, digits, "_" and "-".
bool is_identifier_name(std::string_view text);

/// The name of a function call: an upper-case ASCII letter, then upper-case
/// ASCII letters, digits, "_" and "-".
bool is_callee_name(std::string_view text);

/// A number literal: an optional "-", digits, and optionally "." and digits.
bool is_number_literal_text(std::string_view text);

/// The raw text between the quotes of a string literal: no line feed, no
/// unescaped double quote, and every backslash the start of one of the
/// escapes \\, \", \u and four hexadecimal digits, \U and six.
bool is_string_literal_text(std::string_view text);

/// Reads the text elements of one pattern in order, as lowered Fluent
/// writes them one after another with every line after the first indented:
/// a text the parser gives holds no brace, and no line of it starts, after
/// its spaces, with "[", "*" or "." (such a line starts a variant or an
/// attribute). A placeable between two texts ends the line's start. Start a
/// new scan for each pattern.
class PatternTextScan {
 public:
  /// Whether `text`, the next text element, is one the parser gives here.
  bool text(std::string_view text);
  /// A placeable comes next.
  void placeable() { at_line_start_ = false; }

 private:
  bool at_line_start_ = false;  // only spaces since the last line feed
};

}  // namespace vesk::fluent
