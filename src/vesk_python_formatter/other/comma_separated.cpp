// Comma-separated sequences.
#include "vesk_python_formatter/other/comma_separated.h"

#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

// `source_has_trailing_comma` read with the trivia tokenizer.
bool trailing_comma_by_tokens(TextRange range, const PythonFormatContext& context) {
  SimpleTokenizer tokens = simple_tokenizer_new(context.source, range);
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    // Parentheses around the last entry can stand between its end and the comma. For `[(a),]` the
    // text searched is `),]`: the `)` is skipped and the comma decides.
    if (is_trivia(token->kind) || token->kind == SimpleTokenKind::RParen) continue;
    return token->kind == SimpleTokenKind::Comma;
  }
  return false;
}

}  // namespace

bool source_has_trailing_comma(TextRange range, const PythonFormatContext& context) {
  if (context.options.ignores_magic_trailing_comma()) return false;
  // Most gaps hold only blanks and closing parentheses before the comma or
  // the next token: read them here. A comment, a line continuation or a
  // non-ASCII byte takes the tokenizer.
  for (TextSize at = range.start(); at < range.end(); ++at) {
    switch (context.source[at]) {
      case ' ':
      case '\t':
      case '\f':
      case '\n':
      case '\r':
      case ')':
        continue;
      case ',':
        return true;
      case '#':
      case '\\':
        // The tokenizer starts again from the beginning of `range`, which costs little because
        // only blanks and `)` have been passed so far. It is needed because a comma inside a
        // comment, as in `a # x, y`, must not count.
        return trailing_comma_by_tokens(range, context);
      default:
        if (static_cast<unsigned char>(context.source[at]) >= 0x80) return trailing_comma_by_tokens(range, context);
        return false;
    }
  }
  return false;
}

FormatResult CommaSeparatedList::finish() {
  if (!result_) return result_;
  const InterpolatedStringState state = f_.context().interpolated_string_state;
  if (state.is_inside() && !state.allows_line_breaks()) return {};
  // Without an entry `last_end_` is still 0, so the search below would start at the beginning of
  // the source instead of inside this sequence.
  if (entries_ == 0) return {};
  if (last_end_ > sequence_end_) stop("assertion failed: start.raw <= end.raw");
  const bool magic = source_has_trailing_comma(TextRange(last_end_, sequence_end_), f_.context());
  // The value 2 stands for two or more entries. A lone entry gets the conditional comma only if
  // the source has one or the caller asked for it.
  if (magic || entries_ == 2 || single_entry_comma_) {
    f_.write_element(FormatElement::start_conditional_content(Condition{GroupId::None, PrintMode::Expanded}));
    f_.write_element(FormatElement::static_text(","));
    f_.write_element(FormatElement::end(TagKind::ConditionalContent));
    // Only a comma found in the source forces the enclosing group open. The commas added for the
    // other two reasons leave the group free to stay flat, and then they are not printed.
    if (magic) f_.write_element(FormatElement::expand_enclosing());
  }
  return {};
}

namespace {

template <class Elements>
FormatResult write_elements(PyFormatter& f, const Elements& elements, TextSize end) {
  CommaSeparatedList list(f, end);
  for (const PyExpr& element : elements) {
    list.add_entry(element.range().end(), [&](PyFormatter& inner) {
      return maybe_parenthesize_expression(inner, element, ParenthesesMode::AsInSource);
    });
  }
  return list.finish();
}

}  // namespace

FormatResult list_elements(PyFormatter& f, const ExprList& list) { return write_elements(f, list.elts, list.range.end()); }

FormatResult set_elements(PyFormatter& f, const ExprSet& set) { return write_elements(f, set.elts, set.range.end()); }

}  // namespace vesk
