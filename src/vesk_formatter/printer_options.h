// The options the printer lays a document out with.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

/// The text written for every line break.
enum class LineEnding : uint8_t { LineFeed = 0, CarriageReturnLineFeed = 1, CarriageReturn = 2 };

/// "\n", "\r\n" or "\r".
constexpr std::string_view line_ending_text(LineEnding ending) {
  switch (ending) {
    case LineEnding::CarriageReturnLineFeed:
      return "\r\n";
    case LineEnding::CarriageReturn:
      return "\r";
    case LineEnding::LineFeed:
      break;
  }
  return "\n";
}

/// One tab per indentation level, or indent-width spaces.
enum class IndentStyle : uint8_t { Tab = 0, Space = 1 };

/// The printer's options; it has no defaults of its own.
struct PrinterOptions {
  uint16_t line_width = 0;    // the column limit; a line fits when not wider
  uint8_t indent_width = 0;   // spaces per level, columns of a tab
  LineEnding line_ending = LineEnding::LineFeed;
  IndentStyle indent_style = IndentStyle::Space;
  // For tests: false prints every element on its own, without the batches
  // of texts, spaces and line breaks (runs) that the printer takes in one
  // loop; the output is the same.
  bool runs = true;
};

}  // namespace vesk
