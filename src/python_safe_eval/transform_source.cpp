// The driver of the safe-evaluation service: wrap, parse, rewrite, collect.
#include "python_safe_eval/transform_source.h"

#include <algorithm>

#include "python_safe_eval/caller_positions.h"
#include "python_safe_eval/parse_safe_expression.h"
#include "python_safe_eval/transformer.h"
#include "vesk_python_codegen/generator.h"

namespace tolvo::safe_eval {

using namespace vesk;

namespace {

// The wrapper puts "(\n" before the caller's text and "\n)" after it.
constexpr TextSize kWrapperOffset = 2;

std::string wrap(std::string_view source) {
  std::string wrapped;
  wrapped.reserve(source.size() + 4);
  wrapped += "(\n";
  wrapped += source;
  wrapped += "\n)";
  return wrapped;
}

// The records of `names` sorted by start, equal starts in walk order.
std::vector<NameRecord> name_records(std::vector<RecordedName>& names, std::string_view wrapped,
                                     CallerPositions& positions) {
  std::vector<NameRecord> records;
  records.reserve(names.size());
  for (RecordedName& name : names) {
    const TextRange range = name.range;
    const bool sliceable = !range.is_empty() && range.end() <= wrapped.size();
    const vesk::LineCol at = positions.location_of(range.start());
    records.push_back(NameRecord{.text = std::string(sliceable ? range.slice(wrapped) : name.name.view()),
                                 .start = positions.offset_of(range.start()),
                                 .end = positions.offset_of(range.end()),
                                 .line = at.line,
                                 .column = at.column});
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const NameRecord& a, const NameRecord& b) { return a.start < b.start; });
  return records;
}

// Whether the wrapped parse holds nothing but the wrapper's parentheses and
// trivia.
bool holds_no_expression(const PyTokens& tokens) {
  size_t significant = 0;
  for (const PyToken& token : tokens) {
    if (!is_trivia(token.kind) && token.kind != PyTokenKind::Newline) ++significant;
  }
  return significant <= 2;
}

// The parse and rewrite of one source, in place: the wrapped text, its
// parse, and the transformer that rewrote the parse's expression. Not
// movable, since the parse and the transformer read the wrapped text.
class Rewrite {
 public:
  explicit Rewrite(std::string_view source, Transformer::Mode mode = Transformer::Mode::Rewrite)
      : wrapped_(wrap(source)),
        parsed_(parse_safe_expression(wrapped_, source, kWrapperOffset)),
        transformer_(wrapped_, kWrapperOffset, mode) {
    if (parsed_) transformer_.transform_expression(*parsed_->syntax.body);
  }
  Rewrite(const Rewrite&) = delete;
  Rewrite& operator=(const Rewrite&) = delete;

  /// The parse error or the refusal that stands, if any.
  const std::string* failure() const {
    if (!parsed_) return &parsed_.error();
    return transformer_.error() ? &*transformer_.error() : nullptr;
  }
  // The accessors below require that there is no failure.
  const std::string& wrapped() const { return wrapped_; }
  PyParsedExpression& parsed() { return *parsed_; }
  PyExpr& expression() { return *parsed_->syntax.body; }
  Transformer& transformer() { return transformer_; }

 private:
  std::string wrapped_;
  std::expected<PyParsedExpression, std::string> parsed_;
  Transformer transformer_;
};

}  // namespace

std::expected<TransformedSource, std::string> transform_source(std::string_view source) {
  Rewrite rewrite(source);
  if (const std::string* failure = rewrite.failure()) return std::unexpected(*failure);
  CallerPositions positions(rewrite.wrapped(), kWrapperOffset);
  return TransformedSource{
      .variables = name_records(rewrite.transformer().variable_reads(), rewrite.wrapped(), positions),
      .assignments = name_records(rewrite.transformer().assignment_names(), rewrite.wrapped(), positions),
      .comments = collect_comments(rewrite.wrapped(), rewrite.parsed().tokens, positions),
      .expression = std::move(rewrite.expression()),
  };
}

std::expected<SourceFindings, std::string> read_source(std::string_view source) {
  Rewrite check(source, Transformer::Mode::Check);
  if (const std::string* failure = check.failure()) return std::unexpected(*failure);
  CallerPositions positions(check.wrapped(), kWrapperOffset);
  return SourceFindings{
      .variables = name_records(check.transformer().variable_reads(), check.wrapped(), positions),
      .assignments = name_records(check.transformer().assignment_names(), check.wrapped(), positions),
      .comments = collect_comments(check.wrapped(), check.parsed().tokens, positions),
  };
}

std::expected<std::string, std::string> safe_eval(std::string_view source) {
  Rewrite rewrite(source);
  if (const std::string* failure = rewrite.failure()) return std::unexpected(*failure);
  if (holds_no_expression(rewrite.parsed().tokens)) {
    const PyParseError missing{PyParseErrorType(PyParseErrorType::Tag::ExpectedExpression),
                               TextRange::empty(kWrapperOffset + static_cast<TextSize>(source.size()))};
    return std::unexpected(parse_error_message(missing, source, kWrapperOffset));
  }
  return expression_to_source(rewrite.expression());
}

}  // namespace tolvo::safe_eval
