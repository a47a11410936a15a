// The Python expression language: the handler of templates whose `lang` is
// "python" or not given.
#pragma once

#include <optional>

#include "tolvo_template_parser/expression_language.h"

namespace tolvo::template_parser {

/// Python's `parse_expression`: `text` is parsed as one parenthesised Python
/// expression and checked by the sandbox rewrite of the safe evaluator; the
/// result lists every name it reads that no lambda parameter or
/// comprehension target inside it binds (each occurrence, as written, by
/// start), every `:=` target, and every `#` comment outside string literals
/// (token from "#" to the end of its line, value from the byte after "#").
/// An empty or blank text is the empty tuple: three empty lists. Failure:
/// the evaluator's message unchanged, "Parse error: ..." with byte ranges
/// of `text`, or "Validation Error: ..." and the like for a construct the
/// sandbox refuses. Also called directly, whatever the template's language,
/// to check `<c-fill>` data identifiers.
std::expected<ParsedExpression, std::string> parse_python_expression(std::string_view text);

/// What `parse_python_expression` gives for a text that is one name or one
/// chain of attributes of a name (`post.author.name`), all in ASCII, with
/// blanks and tabs only around it: the name is the one variable read. Read
/// without parsing; absent for every other text (keywords, `None`, `True`
/// and `False` included), which takes the full way.
std::optional<ParsedExpression> read_name_chain(std::string_view text);

/// What `parse_python_expression` gives for a text, all in ASCII with
/// blanks and tabs only around it, that is a decimal integer (no variable
/// read), or a name followed by any run of `.name`, `()`, `[integer]` and
/// `['text']` (printable text without quotes or backslashes), such as
/// `errors['email'][0]` or `page.title.upper()`: the name is the one
/// variable read. Read without parsing; absent for every other text
/// (keywords as names included), which takes the full way.
std::optional<ParsedExpression> read_simple_postfix(std::string_view text);

/// What `parse_python_expression` gives for a text, all in ASCII with
/// blanks and tabs only between its tokens, built from names, `None`,
/// `True`, `False`, decimal integers and plain string literals (no prefix,
/// no backslash) with attribute, call and subscript trailers (positional
/// arguments and slices only), parentheses and list displays, the
/// arithmetic and comparison operators, `not`, `and`, `or` and conditional
/// expressions: every name outside the trailers' attribute names is a
/// variable read, in text order. Read without parsing, keeping brackets on
/// an explicit stack; absent for every other text (keywords as names,
/// keyword arguments, comprehensions, lambdas, `:=`, comments and every
/// text Python would refuse included), which takes the full way.
std::optional<ParsedExpression> read_simple_expression(std::string_view text);

/// `parse_python_expression` the full way: parsed and checked by the safe
/// evaluator's rewrite.
std::expected<ParsedExpression, std::string> read_python_expression_in_full(std::string_view text);

/// The Python handler.
class PythonLanguage final : public ExpressionLanguage {
 public:
  std::expected<ParsedExpression, std::string> parse_expression(std::string_view text) const override {
    return parse_python_expression(text);
  }
  /// Reads `each` as the clauses of a generator expression without its
  /// leading "for" ("key, value in pairs", "x in xs for y in x if y").
  /// `loop_variables`: the names each clause's target binds (through
  /// tuples and stars), as written. `used_variables`: the names each
  /// iterable and condition reads, as `parse_python_expression` reports
  /// them, less those bound by the clauses before (for an iterable) or up to
  /// and including its own (for a condition), names compared in NFKC form.
  /// Positions are those of `each`, lines counted at LF only. Fails with
  /// the parse error ("Parse error: ..."), the shape messages, or the
  /// message of an iterable or condition the handler refuses.
  std::expected<LoopVariables, std::string> extract_loop_variables(std::string_view each) const override;
  /// The module text of `generate_python_module`: a `generate_template()`
  /// function returning the list of `nodes`.
  std::expected<std::string, std::string> generate_code(std::vector<CodeNode> nodes) const override;
};

}  // namespace tolvo::template_parser
