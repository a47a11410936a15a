// Patterns of `case` clauses: or-, as-, literal, capture, wildcard, value,
// group, sequence, mapping and class patterns, and `pattern_to_expr`, which
// reads a pattern back as the expression written the same way where the
// grammar wants an expression (mapping keys, class names, complex
// literals).
//
// Recursion: `parse_match_pattern` spends one unit of the nesting budget,
// and every nested pattern goes through it except the right operand of a
// complex literal, which spends its own unit (`1 + 1 + 1 ...` nests there).
// `pattern_to_expr` follows the nesting of a pattern built under that
// budget.
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;
using Tag = RecoveryContextKind::Tag;

// Tokens that let the comma-separated list read another sequence element. `+` is included although
// a signed `+1` is not a valid pattern: the element is then parsed and parse_closed_pattern gives
// its specific error.
constexpr TokenSet kSequenceElementStart =
    TokenSet{K::Name, K::Int,  K::Float, K::Complex, K::String, K::Lpar, K::Lsqb, K::Lbrace,
             K::Plus, K::Minus, K::Star, K::None,    K::True,   K::False} |
    token_sets::kSoftKeywords;
// `*` starts an argument here although star patterns are not accepted in a class pattern. The
// argument is parsed with AllowStarPattern::NotAllowed, so `C(*a)` gets the star error and still
// yields a pattern.
constexpr TokenSet kClassArgumentStart =
    TokenSet{K::Name, K::Int, K::Float, K::Complex, K::String, K::Lpar, K::Lsqb, K::Lbrace,
             K::Minus, K::Star, K::None, K::True, K::False} |
    token_sets::kSoftKeywords;
// No opening bracket is in this set. That matters for recursion, because parse_mapping_key calls
// parse_match_pattern_lhs directly and spends no nesting unit of its own.
constexpr TokenSet kMappingItemStart = TokenSet{K::Name,  K::Int,        K::Float, K::Complex, K::String, K::Minus,
                                                K::Star,  K::DoubleStar, K::None,  K::True,    K::False} |
                                       token_sets::kSoftKeywords;

// Declared ahead because complex_operand and patterns_to_exprs call it, while its own definition
// calls patterns_to_exprs back.
PyExpr pattern_to_expr(Pattern pattern);

// Stands in for a pattern that could not be read. It consumes no token and has an empty range just
// behind the last consumed one, so a caller that loops must make progress some other way.
Pattern placeholder_value(const PyParser& parser) {
  return PatternMatchValue{.range = TextRange::empty(parser.prev_token_end()), .value = parser.placeholder_name()};
}

// A capture: an as-pattern with a name and no pattern.
const Identifier* capture_name(const Pattern& pattern) {
  const PatternMatchAs* as = pattern.get_if<PatternMatchAs>();
  // The wildcard `_` has neither part and `p as x` has both, so both give null. The returned
  // pointer refers into `pattern` and is valid only until that pattern is moved from or destroyed.
  if (as == nullptr || as->pattern || !as->name) return nullptr;
  return &*as->name;
}

// Looks through leading signs, so `-1` and `-2.5` pass while `-1j` fails on the number below the
// sign. A loop is enough because each sign has a single operand.
bool is_real_number(const PyExpr& expr) {
  const PyExpr* node = &expr;
  while (const ExprUnaryOp* unary = node->get_if<ExprUnaryOp>()) {
    if (unary->op != UnaryOperator::UAdd && unary->op != UnaryOperator::USub) return false;
    node = unary->operand.get();
  }
  const ExprNumberLiteral* number = node->get_if<ExprNumberLiteral>();
  return number != nullptr && !std::holds_alternative<Complex>(number->value);
}

// Does not look through signs: in `1 + -2j` the right operand is a unary expression, so it is
// reported as not being an imaginary number.
bool is_complex_number(const PyExpr& expr) {
  const ExprNumberLiteral* number = expr.get_if<ExprNumberLiteral>();
  return number != nullptr && std::holds_alternative<Complex>(number->value);
}

// The expression of one operand of a complex literal: a value pattern's
// value, checked with `is_valid`; any other pattern is reported and read
// back as an expression.
PyExpr complex_operand(PyParser& parser, Pattern operand, bool (*is_valid)(const PyExpr&), ErrTag error) {
  // Taken before the operand is moved from, since both error paths need it.
  const TextRange range = operand.range();
  if (PatternMatchValue* value = operand.get_if<PatternMatchValue>()) {
    // A value that fails the check is reported but still returned, so the tree keeps what was
    // written.
    if (!is_valid(*value->value)) parser.add_error(error, range);
    return std::move(value->value).into_inner();
  }
  parser.add_error(error, range);
  return pattern_to_expr(std::move(operand));
}

PyExpr literal_of_singleton(const PatternMatchSingleton& singleton) {
  if (singleton.value == Singleton::None) return ExprNoneLiteral{.range = singleton.range};
  return ExprBooleanLiteral{.range = singleton.range, .value = singleton.value == Singleton::True};
}

// Names in patterns bind, hence the Store context. class_expression builds its name with Load
// instead, because a class name is looked up.
ExprName store_name(const Identifier& name) {
  return ExprName{.range = name.range, .id = name.id, .ctx = ExprContext::Store};
}

// Consumes the list: each pattern is moved into its expression, and the order stays the same.
ThinList<PyExpr> patterns_to_exprs(ThinList<Pattern> patterns) {
  ThinList<PyExpr> out;
  out.reserve(patterns.size());
  for (Pattern& element : patterns) out.emplace_back(pattern_to_expr(std::move(element)));
  return out;
}

// Consumes `pattern` and moves its parts into the result. It reports no errors, so callers that
// reject a pattern add their error themselves, before or after the call, using the range they
// need.
PyExpr pattern_to_expr(Pattern pattern) {
  switch (pattern.kind()) {
    case PatternKind::MatchValue:
      return std::move(pattern.as<PatternMatchValue>().value).into_inner();
    case PatternKind::MatchSingleton:
      return literal_of_singleton(pattern.as<PatternMatchSingleton>());
    case PatternKind::MatchSequence: {
      PatternMatchSequence& sequence = pattern.as<PatternMatchSequence>();
      // The sequence pattern carries no record of its brackets, so `(a, b)` and `[a, b]` both come
      // back as a list expression.
      return ExprList{
          .range = sequence.range, .elts = patterns_to_exprs(std::move(sequence.patterns)), .ctx = ExprContext::Store};
    }
    case PatternKind::MatchMapping: {
      PatternMatchMapping& mapping = pattern.as<PatternMatchMapping>();
      ThinList<DictItem> items;
      // One slot per key, plus one for `**rest` if it is present.
      items.reserve(mapping.keys.size() + (mapping.rest ? 1 : 0));
      // `keys` and `patterns` run in parallel: parse_mapping_item pushes one of each for every
      // `key: pattern` item, even after an error. Indexing both with `i` relies on that.
      for (uint32_t i = 0; i < mapping.keys.size(); ++i)
        items.emplace_back(DictItem{.key = std::move(mapping.keys[i]),
                                    .value = pattern_to_expr(std::move(mapping.patterns[i]))});
      // An item without a key stands for `**rest`. It goes last wherever it was written, so `{**r,
      // "a": x}` yields the item for "a" first and then `r`.
      if (mapping.rest) items.emplace_back(DictItem{.key = std::nullopt, .value = store_name(*mapping.rest)});
      return ExprDict{.range = mapping.range, .items = std::move(items)};
    }
    case PatternKind::MatchClass: {
      PatternMatchClass& class_pattern = pattern.as<PatternMatchClass>();
      PatternArguments& arguments = class_pattern.arguments;
      ThinList<Keyword> keywords;
      keywords.reserve(arguments.keywords.size());
      for (PatternKeyword& keyword : arguments.keywords)
        keywords.emplace_back(Keyword{
            .range = keyword.range, .arg = keyword.attr, .value = pattern_to_expr(std::move(keyword.pattern))});
      // The call spans the whole class pattern, while its arguments keep their own range starting
      // at the `(`.
      return ExprCall{.range = class_pattern.range,
                      .func = std::move(class_pattern.cls),
                      .arguments = Arguments{.range = arguments.range,
                                             .args = patterns_to_exprs(std::move(arguments.patterns)),
                                             .keywords = std::move(keywords)}};
    }
    case PatternKind::MatchStar: {
      const PatternMatchStar& star = pattern.as<PatternMatchStar>();
      // A star without a name was written `*_`, so the underscore is rebuilt from the last
      // character of the range. For a star pattern at 5 to 7, the name gets 6 to 7.
      PyExpr value = star.name ? PyExpr(store_name(*star.name))
                               : PyExpr(ExprName{.range = TextRange(star.range.end() - 1, star.range.end()),
                                                 .id = Name("_"),
                                                 .ctx = ExprContext::Store});
      return ExprStarred{.range = star.range, .value = std::move(value), .ctx = ExprContext::Store};
    }
    case PatternKind::MatchAs: {
      PatternMatchAs& as = pattern.as<PatternMatchAs>();
      // `p as x` has no counterpart as an expression here, so the whole of it becomes an empty
      // name with the Invalid context. The inner pattern is dropped.
      if (as.pattern && as.name)
        return ExprName{.range = as.range, .id = Name(), .ctx = ExprContext::Invalid};
      // With the combined case handled above, three forms remain: a pattern alone is converted in
      // place of its wrapper, a name alone is a capture, and neither is the wildcard.
      if (as.pattern) return pattern_to_expr(std::move(as.pattern).into_inner());
      if (as.name) return store_name(*as.name);
      return ExprName{.range = as.range, .id = Name("_"), .ctx = ExprContext::Store};
    }
    case PatternKind::MatchOr: {
      PatternMatchOr& alternatives = pattern.as<PatternMatchOr>();
      // parse_or_pattern is entered at a `|` and so adds at least one alternative to the first. A
      // shorter list means the tree was built wrongly, and there would be no operator to form.
      if (alternatives.patterns.size() < 2)
        stop("internal error: entered unreachable code: Or patterns can only be formed with at least two patterns.");
      const TextSize start = alternatives.range.start();
      PyExpr chain = pattern_to_expr(std::move(alternatives.patterns[0]));
      // Builds a left-leaning chain: `a | b | c` becomes `(a | b) | c`. Each step starts at the
      // or-pattern's start and ends at its right operand, so with one-letter names from offset 0
      // the ranges are 0 to 5 and then 0 to 9.
      for (uint32_t i = 1; i < alternatives.patterns.size(); ++i) {
        PyExpr right = pattern_to_expr(std::move(alternatives.patterns[i]));
        const TextRange range(start, right.range().end());
        // Every link of the chain takes the node index of the one or-pattern it comes from.
        chain = ExprBinOp{.node_index = alternatives.node_index,
                          .range = range,
                          .left = std::move(chain),
                          .op = BinaryOperator::BitOr,
                          .right = std::move(right)};
      }
      return chain;
    }
  }
  // Each case above returns or stops, so this is reached only if the kind holds a value outside
  // those cases.
  stop("assertion failed: valid PatternKind");
}

// The expression of a mapping key read as a pattern.
[[gnu::noinline]] PyExpr parse_mapping_key(PyParser& parser) {
  // Reads no `|` or `as`, so after the key in `{1 | 2: x}` the caller's check for the colon fails
  // at the `|`. A star key is reported inside this call.
  Pattern key = parser.parse_match_pattern_lhs(AllowStarPattern::NotAllowed);
  if (PatternMatchValue* value = key.get_if<PatternMatchValue>()) return std::move(value->value).into_inner();
  if (const PatternMatchSingleton* singleton = key.get_if<PatternMatchSingleton>())
    return literal_of_singleton(*singleton);
  // For a star key this second error starts where the first one did, and add_error drops it. The
  // key is converted anyway so that keys and patterns stay paired.
  parser.add_error("Invalid mapping pattern key", key.range());
  return pattern_to_expr(std::move(key));
}

// One item of a mapping pattern: `key: pattern` (the key on the expression
// stack, the pattern on `stacks.patterns`) or `**rest`.
void parse_mapping_item(PyParser& parser, StatementStacks& stacks, std::optional<Identifier>& rest) {
  const TextSize start = parser.node_start();
  if (parser.eat(K::DoubleStar)) {
    Identifier name = parser.parse_match_pattern_name();
    // In `{**a, **b}` the error covers `**b`, and the later name replaces the earlier one in
    // `rest`.
    if (rest) parser.add_error("Only one double star pattern is allowed", parser.node_range(start));
    rest = std::move(name);
    return;
  }
  // The key is pushed before the value is parsed. A mapping nested in the value takes its base
  // above this key and leaves it alone.
  parser.expression_stack().push_back(parse_mapping_key(parser));
  parser.expect(K::Colon);
  stacks.patterns.push_back(parser.parse_match_pattern(AllowStarPattern::NotAllowed));
  // Checked once the item is complete so that the range covers key and value. The item stays in
  // the pattern despite the error.
  if (rest) parser.add_error("Pattern cannot follow a double star pattern", parser.node_range(start));
}

// A mapping pattern `{key: pattern, **rest}`; the current token is `{`.
[[gnu::noinline]] Pattern parse_mapping_pattern(PyParser& parser, StatementStacks& stacks) {
  const TextSize start = parser.node_start();
  parser.bump(K::Lbrace);
  // Nested patterns share these stacks, so each mapping notes the heights first and later takes
  // what lies above them. With three patterns already stacked, two items raise the height to five,
  // and the last two are taken.
  const size_t key_base = parser.expression_stack_height();
  const size_t pattern_base = stacks.patterns.size();
  std::optional<Identifier> rest;
  parser.parse_comma_separated_list(
      RecoveryContextKind{Tag::MatchPatternMapping}, [&] { return parser.at_ts(kMappingItemStart); },
      [&] { return parser.at(K::Rbrace); }, [&] { parse_mapping_item(parser, stacks, rest); });
  parser.expect(K::Rbrace);
  return PatternMatchMapping{.range = parser.node_range(start),
                             .keys = parser.take_expressions(key_base),
                             .patterns = take_above(stacks.patterns, pattern_base),
                             .rest = std::move(rest)};
}

// `(...)` or `[...]`: a group (`(p)`, the inner pattern itself) or a
// sequence; the current token is the bracket.
[[gnu::noinline]] Pattern parse_bracketed_pattern(PyParser& parser) {
  const TextSize start = parser.node_start();
  const bool tuple = parser.at(K::Lpar);
  const PyTokenKind closing = tuple ? K::Rpar : K::Rsqb;
  parser.bump_any();
  // Covers an unclosed bracket such as `case (:`. Parsing goes on, and the errors that follow for
  // the missing pattern and bracket start at the same token, so add_error keeps just this one.
  if (parser.at(K::Newline) || parser.at(K::Colon))
    parser.add_error(tuple ? "Missing ')'" : "Missing ']'", parser.current_token_range());
  // `()` and `[]` are both an empty sequence, with a range that includes the brackets.
  if (parser.eat(closing)) return PatternMatchSequence{.range = parser.node_range(start)};
  // A star is allowed because the first element of a sequence may be one, and whether this is a
  // sequence is not known until the token after it is seen.
  Pattern first = parser.parse_match_pattern(AllowStarPattern::Allowed);
  // Without a comma, parentheses only group: `(p)` returns `p` with its own range, which leaves
  // out the parentheses. `[p]` goes on to become a sequence of one element.
  if (tuple && !parser.at(K::Comma)) {
    parser.expect(K::Rpar);
    return first;
  }
  return parser.parse_sequence_match_pattern(
      std::move(first), start, tuple ? SequenceMatchPatternParentheses::Tuple : SequenceMatchPatternParentheses::List);
}

// The expression of a class pattern's class, read as a pattern.
[[gnu::noinline]] PyExpr class_expression(PyParser& parser, Pattern cls) {
  PatternMatchValue* value = cls.get_if<PatternMatchValue>();
  // Of the value patterns only a dotted name such as `a.b` can name a class. In `1(x)` the value
  // is a number, which falls through to the error below.
  if (value != nullptr && value->value->is<ExprAttribute>()) return std::move(value->value).into_inner();
  // A plain class name was read as a capture and is turned into a loaded name here. An empty
  // identifier is marked Invalid. `_(x)` has no capture name and is reported.
  if (const Identifier* name = capture_name(cls))
    return ExprName{
        .range = name->range, .id = name->id, .ctx = name->id.empty() ? ExprContext::Invalid : ExprContext::Load};
  parser.add_error("Invalid value for a class pattern", cls.range());
  return pattern_to_expr(std::move(cls));
}

// `attr=pattern` once `pattern` (from `start`) and the `=` are read.
[[gnu::noinline]] void parse_keyword_pattern(PyParser& parser, StatementStacks& stacks, Pattern name, TextSize start) {
  Identifier attr;
  // The name was first parsed as a positional pattern, so a valid attribute shows up as a capture.
  // `a.b=1` is a value pattern and `_=1` a wildcard, and both are reported.
  if (const Identifier* capture = capture_name(name)) {
    attr = *capture;
  } else {
    parser.add_error("Expected an identifier for the keyword pattern", name.range());
    // The `=` has been consumed by now, so the empty attribute sits just behind it. The value is
    // still parsed to keep the argument list in step.
    attr = Identifier{.range = TextRange::empty(parser.prev_token_end())};
  }
  Pattern value = parser.parse_match_pattern(AllowStarPattern::NotAllowed);
  stacks.pattern_keywords.push_back(
      PatternKeyword{.range = parser.node_range(start), .attr = std::move(attr), .pattern = std::move(value)});
}

// One argument of a class pattern: a positional pattern or `attr=pattern`.
void parse_class_argument(PyParser& parser, StatementStacks& stacks, bool& seen_keyword) {
  const TextSize start = parser.node_start();
  // `x` in `C(x=1)` cannot be told from a positional capture until the next token is seen, so
  // every argument starts as a pattern.
  stacks.patterns.push_back(parser.parse_match_pattern(AllowStarPattern::NotAllowed));
  if (parser.eat(K::Equal)) {
    // Takes the name off the stack again before its value is parsed. Left there, it would be
    // collected as a positional pattern as well.
    Pattern name = std::move(stacks.patterns.back());
    stacks.patterns.pop_back();
    parse_keyword_pattern(parser, stacks, std::move(name), start);
    seen_keyword = true;
  } else if (seen_keyword) {
    // The argument is already on the stack and remains a positional pattern. The error only marks
    // it as out of order.
    parser.add_error("Positional patterns cannot follow keyword patterns", parser.node_range(start));
  }
}

// A class pattern: `cls` (the pattern read so far, from `start`) and its
// arguments; the current token is `(`.
[[gnu::noinline]] Pattern parse_class_pattern(PyParser& parser, StatementStacks& stacks, Pattern cls, TextSize start) {
  // Converted before the arguments are parsed, so an error about the class is added ahead of
  // errors inside the parentheses.
  PyExpr class_expr = class_expression(parser, std::move(cls));
  const TextSize arguments_start = parser.node_start();
  parser.bump(K::Lpar);
  // Positional and keyword patterns collect on separate stacks, so two heights are needed. Both
  // must be read before the list starts, since nested class patterns push to the same stacks.
  const size_t pattern_base = stacks.patterns.size();
  const size_t keyword_base = stacks.pattern_keywords.size();
  // Local to this call, so a keyword inside a nested class pattern does not affect the order check
  // of the outer one.
  bool seen_keyword = false;
  parser.parse_comma_separated_list(
      RecoveryContextKind{Tag::MatchPatternClassArguments}, [&] { return parser.at_ts(kClassArgumentStart); },
      [&] { return parser.at(K::Rpar); }, [&] { parse_class_argument(parser, stacks, seen_keyword); });
  parser.expect(K::Rpar);
  PatternArguments arguments{.range = parser.node_range(arguments_start),
                             .patterns = take_above(stacks.patterns, pattern_base),
                             .keywords = take_above(stacks.pattern_keywords, keyword_base)};
  return PatternMatchClass{
      .range = parser.node_range(start), .cls = std::move(class_expr), .arguments = std::move(arguments)};
}

// `real + imag` or `real - imag` with `left` read from `start`; the current
// token is the operator.
[[gnu::noinline]] Pattern parse_complex_literal_pattern(PyParser& parser, Pattern left, TextSize start) {
  // Must be read before the operator is consumed by the next line.
  const BinaryOperator op = parser.at(K::Plus) ? BinaryOperator::Add : BinaryOperator::Sub;
  parser.bump_any();
  // The left operand is checked before the right one is read, which keeps the errors in source
  // order.
  PyExpr real = complex_operand(parser, std::move(left), is_real_number, ErrTag::ExpectedRealNumber);
  // Used if the nesting limit is reached. It is made after the operator is consumed, so its empty
  // range lies just behind it.
  Pattern right = placeholder_value(parser);
  if (!parser.can_descend()) {
    parser.too_deeply_nested();
  } else {
    PyParser::DepthGuard guard(parser);
    // The operand reads any further sign itself, so chains nest to the right. In `1 + 2 + 3j` the
    // inner call returns `2 + 3j` as a binary operation, and the check below reports it because it
    // is not a plain imaginary number.
    right = parser.parse_match_pattern_lhs(AllowStarPattern::NotAllowed);
  }
  PyExpr imag = complex_operand(parser, std::move(right), is_complex_number, ErrTag::ExpectedImaginaryNumber);
  const TextRange range = parser.node_range(start);
  return PatternMatchValue{
      .range = range, .value = ExprBinOp{.range = range, .left = std::move(real), .op = op, .right = std::move(imag)}};
}

// `a.b.c` as a value pattern; the current token is the first name.
[[gnu::noinline]] Pattern parse_dotted_value_pattern(PyParser& parser, TextSize start) {
  Identifier first = parser.parse_identifier(Ctx{});
  // Computed before the identifier is moved into the expression on the next line.
  const ExprContext ctx = first.id.empty() ? ExprContext::Invalid : ExprContext::Load;
  PyExpr value = ExprName{.range = first.range, .id = std::move(first.id), .ctx = ctx};
  ParserProgress progress;
  while (parser.at(K::Dot)) {
    progress.check(parser);
    // Wraps `value` in place, so `a.b.c` grows from the name to `a.b` and then `a.b.c`, each
    // starting at `start`. The progress check stops the parser if a round consumes nothing.
    parser.parse_attribute(value, start, Ctx{});
  }
  return PatternMatchValue{.range = parser.node_range(start), .value = std::move(value)};
}

// A pattern that holds no other pattern: a star, a singleton, a literal,
// a signed number, a dotted value, a capture or the wildcard.
[[gnu::noinline]] Pattern parse_closed_pattern(PyParser& parser, AllowStarPattern allow_star) {
  const TextSize start = parser.node_start();
  const PyTokenKind kind = parser.current_token_kind();
  switch (kind) {
    case K::Star: {
      parser.bump(K::Star);
      Identifier name = parser.parse_identifier(Ctx{});
      const TextRange range = parser.node_range(start);
      // The star and its name are already consumed, so the pattern is returned even where it is
      // not allowed. The error depends on the caller's setting.
      if (allow_star == AllowStarPattern::NotAllowed) parser.add_error(ErrTag::StarPatternNotAllowed, range);
      std::optional<Identifier> star_name;
      // `*_` matches without binding, which is recorded as a star with no name.
      if (name.id.view() != "_") star_name = std::move(name);
      return PatternMatchStar{.range = range, .name = std::move(star_name)};
    }
    case K::None:
    case K::True:
    case K::False:
      parser.bump(kind);
      return PatternMatchSingleton{.range = parser.node_range(start),
                                   .value = kind == K::None   ? Singleton::None
                                            : kind == K::True ? Singleton::True
                                                              : Singleton::False};
    case K::String:
    case K::FStringStart:
    case K::TStringStart: {
      PyExpr value = parser.parse_strings();
      return PatternMatchValue{.range = parser.node_range(start), .value = std::move(value)};
    }
    case K::Int:
    case K::Float:
    case K::Complex: {
      // A placeholder that each of the three branches below replaces with a number literal, which
      // is why the cast after them holds.
      PyExpr value = ExprNoneLiteral{};
      if (kind == K::Int)
        value = ExprNumberLiteral{.value = parser.parse_int_literal()};
      else if (kind == K::Float)
        value = ExprNumberLiteral{.value = parser.parse_float_literal()};
      else
        value = ExprNumberLiteral{.value = Complex{0.0, parser.parse_complex_literal()}};
      // Set after the literal is parsed, because the range ends at the last consumed token.
      value.as<ExprNumberLiteral>().range = parser.node_range(start);
      return PatternMatchValue{.range = parser.node_range(start), .value = std::move(value)};
    }
    case K::Plus:
    case K::Minus: {
      const PyTokenKind next = parser.peek();
      // A sign counts as part of a literal only directly before a number. For `-x` the sign is
      // left unconsumed, and parse_match_pattern_lhs then takes it as the operator of a complex
      // literal.
      if (next != K::Int && next != K::Float && next != K::Complex) break;
      PyExpr value =
          parser.parse_unary_expression(kind == K::Plus ? UnaryOperator::UAdd : UnaryOperator::USub, Ctx{});
      // The whole `+1` is parsed first, so the error covers sign and number and the value is kept.
      if (kind == K::Plus) parser.add_error("Unary '+' is not allowed as a literal pattern", value.range());
      return PatternMatchValue{.range = parser.node_range(start), .value = std::move(value)};
    }
    default:
      // Keywords are let through so that parse_identifier deals with them instead of the general
      // error below. None, True and False have their own cases above.
      if (kind != K::Name && !is_keyword(kind) && !is_soft_keyword(kind)) break;
      // The dot decides between the two readings of a name: `a.b` is a value to compare with,
      // while a lone `a` is a capture.
      if (parser.peek() == K::Dot) return parse_dotted_value_pattern(parser, start);
      Identifier name = parser.parse_identifier(Ctx{});
      if (name.id.view() == "_") return PatternMatchAs{.range = parser.node_range(start)};
      return PatternMatchAs{.range = parser.node_range(start), .name = std::move(name)};
  }
  // Consumes nothing, so the caller still sees the unexpected token and can recover from it.
  parser.add_error("Expected a pattern", parser.current_token_range());
  return placeholder_value(parser);
}

// `first | ...` with `first` read from `start`; the current token is `|`.
[[gnu::noinline]] Pattern parse_or_pattern(PyParser& parser, std::vector<Pattern>& stack, Pattern first,
                                           TextSize start) {
  // The first alternative was parsed before the `|` was seen, perhaps where a star is allowed, so
  // it has to be checked here. The later ones are parsed with stars disallowed.
  if (first.is<PatternMatchStar>()) parser.add_error(ErrTag::StarPatternNotAllowed, first.range());
  const size_t base = stack.size();
  stack.push_back(std::move(first));
  ParserProgress progress;
  while (parser.eat(K::Vbar)) {
    progress.check(parser);
    // Reading each alternative without its own `|` handling keeps the pattern flat: `a | b | c`
    // becomes one or-pattern with three entries.
    stack.push_back(parser.parse_match_pattern_lhs(AllowStarPattern::NotAllowed));
  }
  return PatternMatchOr{.range = parser.node_range(start), .patterns = take_above(stack, base)};
}

// `pattern as name` with `pattern` read from `start`; the current token is
// `as`.
[[gnu::noinline]] Pattern parse_as_pattern(PyParser& parser, Pattern pattern, TextSize start) {
  parser.bump(K::As);
  // As in parse_or_pattern, the star was accepted before the `as` was seen. If it was already
  // reported as the latest error, this one has the same start and is dropped.
  if (pattern.is<PatternMatchStar>()) parser.add_error(ErrTag::StarPatternNotAllowed, pattern.range());
  Identifier name = parser.parse_match_pattern_name();
  return PatternMatchAs{.range = parser.node_range(start), .pattern = std::move(pattern), .name = std::move(name)};
}

}  // namespace

Pattern PyParser::parse_match_pattern(AllowStarPattern allow_star) {
  // At the limit the rest of the input is skipped, so the callers see the end of the file and
  // unwind with a placeholder.
  if (!can_descend()) {
    too_deeply_nested();
    return placeholder_value(*this);
  }
  DepthGuard guard(*this);
  const TextSize start = node_start();
  Pattern pattern = parse_match_pattern_lhs(allow_star);
  // The order sets the precedence: alternatives are gathered first, so in `a | b as c` the name
  // `c` covers the whole or-pattern. All ranges begin at `start`, which includes an opening
  // parenthesis that a group's own range leaves out.
  if (at(K::Vbar)) pattern = parse_or_pattern(*this, statement_stacks_.patterns, std::move(pattern), start);
  if (at(K::As)) pattern = parse_as_pattern(*this, std::move(pattern), start);
  return pattern;
}

Pattern PyParser::parse_match_pattern_lhs(AllowStarPattern allow_star) {
  const TextSize start = node_start();
  // Only the closed-pattern branch needs `allow_star`. Bracketed and mapping patterns decide for
  // their own elements.
  Pattern pattern = at(K::Lbrace)                ? parse_mapping_pattern(*this, statement_stacks_)
                    : at(K::Lpar) || at(K::Lsqb) ? parse_bracketed_pattern(*this)
                                                 : parse_closed_pattern(*this, allow_star);
  // Any pattern followed by `(` is read as a class pattern, and class_expression then reports
  // those that cannot name a class.
  if (at(K::Lpar)) pattern = parse_class_pattern(*this, statement_stacks_, std::move(pattern), start);
  // Comes after the class check, so the left operand may be any pattern read so far.
  // complex_operand reports the ones that are not real numbers.
  if (at(K::Plus) || at(K::Minus)) pattern = parse_complex_literal_pattern(*this, std::move(pattern), start);
  return pattern;
}

Pattern PyParser::parse_sequence_match_pattern(Pattern first, TextSize start,
                                               SequenceMatchPatternParentheses parentheses) {
  const bool bare = parentheses == SequenceMatchPatternParentheses::Bare;
  // A bare sequence has no closing bracket. Its value here is not used, since every use of
  // `closing` is guarded by `bare`.
  const PyTokenKind closing = parentheses == SequenceMatchPatternParentheses::Tuple ? K::Rpar : K::Rsqb;
  // The comma of a one-element sequence is optional before its closing
  // bracket; anywhere else a missing comma is reported.
  if (!bare && (at(closing) || (at(K::Comma) && peek() == closing)))
    eat(K::Comma);
  else
    expect(K::Comma);
  std::vector<Pattern>& stack = statement_stacks_.patterns;
  const size_t base = stack.size();
  // `first` was parsed by the caller and must be pushed after `base` is taken, so that it becomes
  // element zero of the sequence.
  stack.push_back(std::move(first));
  parse_comma_separated_list(
      RecoveryContextKind{Tag::SequenceMatchPattern, static_cast<uint8_t>(parentheses)},
      [this] { return at_ts(kSequenceElementStart); },
      [this, bare, closing] { return bare ? at(K::If) || at(K::Colon) : at(closing); },
      [this] {
        Pattern element = parse_match_pattern(AllowStarPattern::Allowed);
        statement_stacks_.patterns.push_back(std::move(element));
      });
  // A bare sequence ends before `if` or `:`, which stay for the caller to read.
  if (!bare) expect(closing);
  return PatternMatchSequence{.range = node_range(start), .patterns = take_above(stack, base)};
}

Identifier PyParser::parse_match_pattern_name() {
  Identifier name = parse_identifier(Ctx{});
  // `_` cannot be the target of `as` or `**`. It is reported but still returned, so the pattern
  // keeps its name.
  if (name.id.view() == "_") add_error(ErrTag::UnderscoreTarget, name.range);
  return name;
}

}  // namespace vesk
