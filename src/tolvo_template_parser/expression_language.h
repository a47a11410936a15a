// ExpressionLanguage: the handler of the language a template's expressions
// are written in. The template parser hands it every expression text it
// meets, and the template compiler renders its code-generation values
// through it; neither reads expression text itself.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/code_node.h"

namespace tolvo::template_parser {

/// The language of a parse or a compile, as the caller's `lang` names it.
/// The values are fixed; `NotGiven` stands for an absent `lang` and means
/// Python.
enum class ExpressionLanguageCode : uint8_t {
  Python = 0,
  Php = 1,
  Js = 2,
  Go = 3,
  Rust = 4,
  NotGiven = 5,
};

/// What `parse_expression` found in one expression. Positions are relative
/// to the text it was given: byte offsets from its first byte, lines from 1
/// (a line ends at LF, CR or CR LF) and columns from 1, counted in
/// characters.
struct ParsedExpression {
  std::vector<Token> used_variables;      // one per read of a name, as written, by start
  std::vector<Token> assigned_variables;  // one per `:=` target, by start
  std::vector<Comment> comments;          // one per `#` comment, in text order
};

/// What `extract_loop_variables` found in a `<c-for>` `each` text. Positions
/// are relative to that text, lines counted at LF only.
struct LoopVariables {
  std::vector<Token> loop_variables;  // the names the loop binds, in order
  std::vector<Token> used_variables;  // the names the loop reads from outside
};

/// The handler of one expression language. Handlers hold no state: every
/// call is independent, and one handler may serve a parse and all the
/// nested parses it starts. A failure is a plain message, which the caller
/// wraps and places; no operation throws or stops.
class ExpressionLanguage {
 public:
  virtual ~ExpressionLanguage() = default;

  /// The variables `text` reads and assigns and the comments it holds.
  virtual std::expected<ParsedExpression, std::string> parse_expression(std::string_view text) const = 0;

  /// The loop variables of the `each` text of a `<c-for>` or `c-for`.
  virtual std::expected<LoopVariables, std::string> extract_loop_variables(std::string_view each) const = 0;

  /// The compiled template's source text from the compiler's `nodes`, which
  /// the call consumes whether it succeeds or fails.
  virtual std::expected<std::string, std::string> generate_code(std::vector<CodeNode> nodes) const = 0;
};

/// A new handler for `code`: Python for `Python`, and for `Php`, `Js`, `Go`
/// and `Rust` handlers whose every operation fails with a fixed "... not yet
/// implemented" message. Any other value (callers turn `NotGiven` into
/// `Python` first) gives the handler of `Rust`.
std::shared_ptr<const ExpressionLanguage> make_expression_language(ExpressionLanguageCode code);

}  // namespace tolvo::template_parser
