// Call arguments: positional, `*iterable`, `name=value` and `**mapping`,
// with their order rules, duplicate keywords and generator arguments.
#include <unordered_set>

#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;

// Up to this many keywords the duplicate check compares pairwise, which
// allocates nothing; longer lists use a hash set.
constexpr uint32_t kLinearDuplicateCheck = 8;

bool unparenthesized_starred(const ExprResult& result) {
  return !result.in_parentheses && result.expr.is<ExprStarred>();
}

}  // namespace

// What the arguments parsed so far allow after them.
struct PyParser::ArgumentOrder {
  // A `name=value` argument was parsed (valid name or not).
  bool seen_keyword = false;
  // A `**mapping` argument was parsed.
  bool seen_keyword_unpacking = false;
};

ThinList<Keyword> PyParser::take_keywords(size_t base) { return take_above(keyword_stack_, base); }

// One argument: its first expression here, the rest in finish_call_argument,
// so that nested calls keep a small frame here.
void PyParser::parse_call_argument(ArgumentOrder& order) {
  const TextSize argument_start = node_start();
  if (eat(K::DoubleStar)) {
    keyword_stack_.push_back(Keyword{.arg = std::nullopt, .value = parse_conditional_expression(Ctx{}).expr});
    keyword_stack_.back().range = node_range(argument_start);
    order.seen_keyword_unpacking = true;
    return;
  }
  ExprResult argument = parse_named_expression_or_higher(Ctx{Ctx::STARRED_ALLOWED});
  finish_call_argument(argument, order, argument_start);
}

[[gnu::noinline]] void PyParser::finish_call_argument(ExprResult& argument, ArgumentOrder& order,
                                                      TextSize argument_start) {
  if (at(K::Async) || at(K::For)) {
    if (unparenthesized_starred(argument))
      add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{16, 2}, argument.expr.range());
    argument = ExprResult{parse_generator_expression(std::move(argument.expr), argument_start, false), false};
  } else if (order.seen_keyword_unpacking && unparenthesized_starred(argument)) {
    add_error(PyParseErrorType::Tag::UnpackingAfterKeywordUnpacking, argument.expr.range());
  }
  const TextSize name_end = prev_token_end();

  if (eat(K::Equal)) {
    std::optional<Identifier> arg;
    if (ExprName* name = argument.expr.get_if<ExprName>()) {
      arg = Identifier{.id = std::move(name->id), .range = name->range};
      if (argument.in_parentheses) {
        // `f((a)=1)`: Python 3.7 read it as `f(a=1)`; every later version
        // refuses it, so under such a target it is an error as well as a
        // record (accepted, it would come back from the tree as `f(a=1)`,
        // a program the source is not).
        const TextRange written(argument_start, name_end);
        add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{4, 0}, written);
        if (!target_before(PythonVersion{3, 8})) add_error("Expected a parameter name", written);
      }
    } else {
      add_error("Expected a parameter name", argument.expr.range());
      arg = Identifier{.id = Name(), .range = argument.expr.range()};
    }
    PyExpr value = parse_conditional_expression(Ctx{}).expr;
    keyword_stack_.push_back(
        Keyword{.range = node_range(argument_start), .arg = std::move(arg), .value = std::move(value)});
    order.seen_keyword = true;
    return;
  }

  if (!unparenthesized_starred(argument)) {
    if (order.seen_keyword_unpacking)
      add_error(PyParseErrorType::Tag::PositionalAfterKeywordUnpacking, argument.expr.range());
    else if (order.seen_keyword)
      add_error(PyParseErrorType::Tag::PositionalAfterKeywordArgument, argument.expr.range());
  }
  expression_stack_.push_back(std::move(argument.expr));
}

Arguments PyParser::parse_arguments(bool class_definition) {
  const TextSize start = node_start();
  bump(K::Lpar);
  const size_t keyword_base = keyword_stack_.size();
  const size_t positional_base = expression_stack_.size();
  if (eat(K::Rpar)) return Arguments{.range = node_range(start)};

  ArgumentOrder order;
  const bool trailing_comma = parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::ArgumentList}, [this] { return at_expr(); },
      [this] { return at(K::Rpar); }, [this, &order] { parse_call_argument(order); });
  expect(K::Rpar);

  Arguments arguments{
      .range = node_range(start), .args = take_expressions(positional_base), .keywords = take_keywords(keyword_base)};
  finish_arguments(arguments, class_definition, trailing_comma);
  return arguments;
}

// The checks that need the whole list: duplicate keywords and generators
// that share the call's parentheses with other arguments.
[[gnu::noinline]] void PyParser::finish_arguments(Arguments& arguments, bool class_definition,
                                                  bool trailing_comma) {
  // Every repeated keyword name after its first use.
  const auto report_duplicate = [this](const Keyword& keyword) {
    add_error(PyParseErrorType::duplicate_keyword_argument(std::string(keyword.arg->id.view())), keyword.range);
  };
  if (arguments.keywords.size() <= kLinearDuplicateCheck) {
    for (uint32_t i = 0; i < arguments.keywords.size(); ++i) {
      const Keyword& keyword = arguments.keywords[i];
      if (!keyword.arg) continue;
      for (uint32_t j = 0; j < i; ++j) {
        const Keyword& earlier = arguments.keywords[j];
        if (earlier.arg && earlier.arg->id == keyword.arg->id) {
          report_duplicate(keyword);
          break;
        }
      }
    }
  } else {
    std::unordered_set<std::string_view> seen;
    seen.reserve(arguments.keywords.size());
    for (const Keyword& keyword : arguments.keywords)
      if (keyword.arg && !seen.insert(keyword.arg->id.view()).second) report_duplicate(keyword);
  }

  const size_t argument_count = arguments.args.size() + arguments.keywords.size();
  if (!arguments.args.empty() && (class_definition || trailing_comma || argument_count > 1)) {
    for (const PyExpr& argument : arguments.args) {
      const ExprGenerator* generator = argument.get_if<ExprGenerator>();
      if (generator != nullptr && !generator->parenthesized)
        add_error(PyParseErrorType::Tag::UnparenthesizedGeneratorExpression, generator->range);
    }
  }
}

}  // namespace vesk
