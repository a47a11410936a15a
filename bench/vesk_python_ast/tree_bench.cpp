// Building and releasing syntax trees, and the token helpers over a large
// token list.
#include <benchmark/benchmark.h>

#include "vesk_python_ast/ast.h"

namespace {

using namespace vesk;

// Times building and destroying two tree shapes, a deep left spine and a flat list, and two
// helpers that look through a token list. Trees and tokens are made by hand, with ranges computed
// as if the source text existed, so no parser runs. The two token benchmarks share one builder,
// which they call before their timed loops.
PyExpr name_at(TextSize start) { return ExprName{.range = TextRange::at(start, 1), .id = Name("a")}; }

// a+a+...+a built as the parser builds it (left-deep), then released.
void BM_BinaryChainBuildAndRelease(benchmark::State& state) {
  const int terms = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Declared inside the loop so that its destructor, which releases the whole tree, is timed
    // with the build.
    PyExpr chain = name_at(0);
    for (int i = 1; i < terms; ++i) {
      // The old chain becomes the left child of the new node. At i = 2 the text a+a+a is 5 long (2
      // * 2 + 1) and its last operand starts at 4.
      chain = ExprBinOp{.range = TextRange(0, static_cast<TextSize>(2 * i + 1)),
                        .left = std::move(chain),
                        .op = BinaryOperator::Add,
                        .right = name_at(static_cast<TextSize>(2 * i))};
    }
    benchmark::DoNotOptimize(chain);
  }
  state.SetItemsProcessed(state.iterations() * terms);
}
BENCHMARK(BM_BinaryChainBuildAndRelease)->Arg(1000)->Arg(100000);

// [a, a, ..., a]: one list block of n expressions.
void BM_FlatListBuildAndRelease(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ThinList<PyExpr> elts;
    for (int i = 0; i < items; ++i) elts.push_back(name_at(static_cast<TextSize>(3 * i)));
    PyExpr list = ExprList{.range = TextRange(0, static_cast<TextSize>(3 * items)), .elts = std::move(elts)};
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_FlatListBuildAndRelease)->Arg(100000);

// The tokens of `f(a, (b))  # c` repeated on n lines.
PyTokens sample_tokens(int lines) {
  PyTokens tokens;
  TextSize at = 0;
  auto add = [&](PyTokenKind kind, TextSize length) {
    // Tokens lie end to end, so a blank is counted in the length of the token before it: the comma
    // takes 2. One line adds up to 15, the stride BM_TokensInRange relies on.
    tokens.push_back({TextRange::at(at, length), {}, kind});
    at += length;
  };
  for (int i = 0; i < lines; ++i) {
    add(PyTokenKind::Name, 1);
    add(PyTokenKind::Lpar, 1);
    add(PyTokenKind::Name, 1);
    add(PyTokenKind::Comma, 2);
    add(PyTokenKind::Lpar, 1);
    add(PyTokenKind::Name, 1);
    add(PyTokenKind::Rpar, 1);
    add(PyTokenKind::Rpar, 3);
    add(PyTokenKind::Comment, 3);
    add(PyTokenKind::Newline, 1);
  }
  add(PyTokenKind::EndOfFile, 0);
  return tokens;
}

void BM_CollectCommentAndParenRanges(benchmark::State& state) {
  PyTokens tokens = sample_tokens(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(collect_comment_and_paren_ranges(tokens));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tokens.size()));
}
BENCHMARK(BM_CollectCommentAndParenRanges)->Arg(100000);

void BM_TokensInRange(benchmark::State& state) {
  PyTokens tokens = sample_tokens(100000);
  TextSize line = 0;
  for (auto _ : state) {
    TextSize start = (line % 100000) * 15;
    // Offsets 2 to 8 of a line run from the first argument through the inner closing parenthesis,
    // so both ends fall on token boundaries.
    benchmark::DoNotOptimize(tokens_in_range(tokens, TextRange(start + 2, start + 8)));
    line += 7919;
  }
}
BENCHMARK(BM_TokensInRange);

}  // namespace
