// Choosing the handler of a language code, and the handlers of the languages
// whose expressions the parser cannot read yet.
#include "tolvo_template_parser/expression_language.h"

#include "tolvo_template_parser/lang/python_language.h"

namespace tolvo::template_parser {
namespace {

/// The fixed refusals of one language, one per operation.
struct Refusals {
  // The members are views, so the text must outlive every handler using it. The constants below
  // point at string literals, which last for the whole program.
  std::string_view parse_expression;
  std::string_view extract_loop_variables;
  std::string_view generate_code;
};

constexpr Refusals kPhp{
    "PHP expression parsing is not yet implemented",
    "PHP foreach loop variable extraction is not yet implemented",
    "PHP code generation is not yet implemented",
};
constexpr Refusals kJs{
    "JavaScript/TypeScript expression parsing is not yet implemented",
    "JavaScript for-loop variable extraction is not yet implemented",
    "JavaScript code generation is not yet implemented",
};
constexpr Refusals kGo{
    "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.",
    "Go for-loop variable extraction is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.",
    "Go code generation is not yet implemented",
};
constexpr Refusals kRust{
    "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, not "
    "raw Rust code.",
    "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
    "syntax, not raw Rust code.",
    "Rust code generation is not yet implemented",
};

/// A language whose every operation fails at once with its refusal.
class RefusingLanguage final : public ExpressionLanguage {
 public:
  explicit RefusingLanguage(const Refusals& refusals) : refusals_(refusals) {}

  // The argument is ignored, so even an empty expression is refused. The text is copied because
  // the error type owns its string.
  std::expected<ParsedExpression, std::string> parse_expression(std::string_view) const override {
    return std::unexpected(std::string(refusals_.parse_expression));
  }
  std::expected<LoopVariables, std::string> extract_loop_variables(std::string_view) const override {
    return std::unexpected(std::string(refusals_.extract_loop_variables));
  }
  // Takes the nodes by value, as the interface does, and discards them unread.
  std::expected<std::string, std::string> generate_code(std::vector<CodeNode>) const override {
    return std::unexpected(std::string(refusals_.generate_code));
  }

 private:
  // A reference, not a copy: the handler must not outlive its `Refusals`. The namespace-scope
  // constants meet this; a temporary passed to the constructor would dangle.
  const Refusals& refusals_;
};

}  // namespace

// Builds a new handler on each call and never returns null. Choosing an unsupported language does
// not fail here; the refusal comes with the first operation asked of the handler.
std::shared_ptr<const ExpressionLanguage> make_expression_language(ExpressionLanguageCode code) {
  switch (code) {
    case ExpressionLanguageCode::Python:
      return std::make_shared<const PythonLanguage>();
    case ExpressionLanguageCode::Php:
      return std::make_shared<const RefusingLanguage>(kPhp);
    case ExpressionLanguageCode::Js:
      return std::make_shared<const RefusingLanguage>(kJs);
    case ExpressionLanguageCode::Go:
      return std::make_shared<const RefusingLanguage>(kGo);
    // Takes Rust and every code without a case above, so a newly added language needs its own case
    // or it would answer with the Rust messages.
    default:
      return std::make_shared<const RefusingLanguage>(kRust);
  }
}

}  // namespace tolvo::template_parser
