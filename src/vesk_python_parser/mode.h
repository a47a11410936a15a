// What one parse reads: a module, one expression, or an IPython cell.
#pragma once

#include <cstdint>

namespace vesk {

/// The mode of a parse. Only `ParenthesizedExpression` and `Ipython` change
/// what the lexer does.
enum class Mode : uint8_t {
  /// A whole module: a list of statements.
  Module = 0,
  /// One expression, optionally followed by a newline.
  Expression = 1,
  /// As `Expression`, lexed as if inside one open bracket, so line breaks in
  /// the text are not logical newlines.
  ParenthesizedExpression = 2,
  /// A module in which IPython escape commands are formed.
  Ipython = 3,
};

}  // namespace vesk
