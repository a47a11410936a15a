// Whether a formatted expression, written in its place, reads back the way
// the template parser read the expression it replaces: inside the quotes of
// the attribute values around it, and as one `{{ }}` element.
#pragma once

#include <optional>
#include <string_view>

namespace tolvo::template_formatter {

/// The quote characters of the attribute values a nested template stands in:
/// the value of a template attribute is read up to its first quote of its
/// own kind, so text written anywhere inside it, at any depth, must hold
/// none of them.
struct EnclosingQuotes {
  bool double_quote = false;
  bool single_quote = false;

  /// These quotes and `quote`, the quote of one more value around.
  EnclosingQuotes with(std::optional<char32_t> quote) const {
    EnclosingQuotes out = *this;
    out.double_quote |= quote == U'"';
    out.single_quote |= quote == U'\'';
    return out;
  }
};

/// Whether `text` holds one of `quotes`: written inside those values, it
/// would end one of them.
bool holds_enclosing_quote(std::string_view text, EnclosingQuotes quotes);

/// Whether the template parser reads `element`, an expression element from
/// "{{" to "}}" as the formatter writes it, as that one element wherever it
/// stands: its expression text ends at its own "}}", and no quotation mark of
/// it opens a string that a later one in the template could close (the
/// grammar reads a string from a mark to the next such mark anywhere after
/// it). The formatted text of a nested f-string can fail this (for
/// `f"{"{"}"` the grammar pairs the marks differently from Python).
bool reads_as_one_element(std::string_view element);

}  // namespace tolvo::template_formatter
