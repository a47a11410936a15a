// Dictionary displays and dictionary comprehensions, after the brace atom
// has parsed the first item.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;

}  // namespace

// The caller has already parsed the first item and hands it over. An empty `key` means that item
// was a `**` unpacking, which the node stores as an item without a key.
PyExpr PyParser::parse_dictionary_expression(std::optional<PyExpr> key, PyExpr value, TextSize start) {
  // The comma after the first item is taken here because the list parser below has to start at an
  // item: in `{a: 1, b: 2}` it begins at `b`.
  if (!at_ts(token_sets::kSequenceEnd)) expect(K::Comma);
  ThinList<DictItem> items;
  items.push_back(DictItem{std::move(key), std::move(value)});
  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::DictElements}, [this] { return at_expr(); },
      [this] { return at(K::Rbrace); },
      [this, &items] {
        if (eat(K::DoubleStar)) {
          // `{**a, 'b': 1}` stays in source order, with the unpacked mapping held as the value of
          // a keyless item.
          items.push_back(DictItem{std::nullopt, parse_restricted_operand().expr});
          return;
        }
        PyExpr item_key = parse_conditional_expression(Ctx{}).expr;
        expect(K::Colon);
        PyExpr item_value = parse_conditional_expression(Ctx{}).expr;
        items.push_back(DictItem{std::move(item_key), std::move(item_value)});
      });
  expect(K::Rbrace);
  items.shrink_to_fit();
  return ExprDict{.range = node_range(start), .items = std::move(items)};
}

PyExpr PyParser::parse_dictionary_comprehension(std::optional<PyExpr> key, PyExpr value, TextSize start) {
  ThinList<Comprehension> generators = parse_comprehension_clauses();
  expect(K::Rbrace);
  OptBox<PyExpr> boxed_key;
  // With no key the box stays empty, so the node keeps the difference between `**` and `key:
  // value` forms.
  if (key) boxed_key = std::move(*key);
  return ExprDictComp{
      .range = node_range(start), .key = std::move(boxed_key), .value = std::move(value), .generators = std::move(generators)};
}

}  // namespace vesk
