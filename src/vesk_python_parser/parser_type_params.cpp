// Type-parameter lists of generic `def`, `class` and `type` statements:
// `[T: bound = default, *Ts = default, **P = default]`.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;

// A bound or default after its `:` or `=`: absent, with "Expected an
// expression", when no expression can start here.
OptBox<PyExpr> parse_type_param_value(PyParser& parser, Ctx context) {
  // The value is read at conditional-expression level, so the comma that separates parameters ends
  // it rather than making a tuple.
  if (parser.at_expr()) return parser.parse_conditional_expression(context).expr;
  parser.add_error(ErrTag::ExpectedExpression, parser.current_token_range());
  return {};
}

TypeParam parse_type_param(PyParser& parser) {
  const TextSize start = parser.node_start();
  if (parser.eat(K::DoubleStar)) {
    // Neither this branch nor the `*` one looks for a `:`. Only a plain name can carry a bound.
    Identifier name = parser.parse_identifier(Ctx{});
    OptBox<PyExpr> default_value;
    if (parser.eat(K::Equal)) default_value = parse_type_param_value(parser, Ctx{});
    return TypeParamParamSpec{
        .range = parser.node_range(start), .name = std::move(name), .default_ = std::move(default_value)};
  }
  if (parser.eat(K::Star)) {
    Identifier name = parser.parse_identifier(Ctx{});
    OptBox<PyExpr> default_value;
    // Unlike the other two forms, this default may be starred, as in `[*Ts = *Other]`, hence the
    // wider context.
    if (parser.eat(K::Equal))
      default_value = parse_type_param_value(parser, Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED});
    return TypeParamTypeVarTuple{
        .range = parser.node_range(start), .name = std::move(name), .default_ = std::move(default_value)};
  }
  Identifier name = parser.parse_identifier(Ctx{});
  OptBox<PyExpr> bound;
  // The bound is tried before the default, so in `[T = int: str]` the `:` is not consumed here.
  if (parser.eat(K::Colon)) bound = parse_type_param_value(parser, Ctx{});
  OptBox<PyExpr> default_value;
  // Taken before the `=` is eaten, so that the version error below spans both the `=` and the
  // value.
  const TextSize equal_start = parser.node_start();
  if (parser.eat(K::Equal)) {
    default_value = parse_type_param_value(parser, Ctx{});
    // A missing value has already been reported by `parse_type_param_value`, so no version error
    // is added on top of it.
    if (default_value)
      parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{11, 0},
                                                     parser.node_range(equal_start));
  }
  return TypeParamTypeVar{.range = parser.node_range(start),
                          .name = std::move(name),
                          .bound = std::move(bound),
                          .default_ = std::move(default_value)};
}

}  // namespace

OptBox<TypeParams> PyParser::parse_type_params() {
  if (!at(K::Lsqb)) return {};
  const TextSize start = node_start();
  bump(K::Lsqb);
  std::vector<TypeParam>& stack = statement_stacks_.type_params;
  const size_t base = stack.size();
  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::TypeParamList},
      [this] {
        // Keywords count as the start of an item, so `[class]` reaches `parse_identifier` instead
        // of being treated as a token the list cannot use.
        const PyTokenKind kind = current_token_kind();
        return kind == K::Name || kind == K::Star || kind == K::DoubleStar || is_keyword(kind) ||
               is_soft_keyword(kind);
      },
      [this] { return at(K::Rsqb); }, [this] { statement_stacks_.type_params.push_back(parse_type_param(*this)); });
  // Must run before `take_above`, which cuts the stack back to `base`. For `[]` nothing was pushed
  // and the heights are equal.
  if (stack.size() == base) add_error(ErrTag::EmptyTypeParams, current_token_range());
  expect(K::Rsqb);
  return TypeParams{.range = node_range(start), .type_params = take_above(stack, base)};
}

}  // namespace vesk
