// The whole-tree walks over generated expressions shaped like template
// expressions: the comparable form built twice and compared (what the
// template formatter does for every expression it checks), its debug text
// (the formatter's structural projection), and equality, deep copy and the
// debug text of the tree.
//
// FIXME: measure over every expression of /usr/lib/python3.11 once the
// Python parser is in the tree; the generated corpus stands in until then.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/deep_copy.h"
#include "vesk_python_ast/equality.h"

namespace {

using namespace vesk;

// Builds random expressions of the kinds templates use most: names,
// attribute chains, calls with positional and keyword arguments, subscripts,
// comparisons, boolean operators, literals and f-strings.
class ExpressionMaker {
 public:
  explicit ExpressionMaker(uint64_t seed) : random_(seed) {}

  PyExpr make(int depth) {
    if (depth == 0) return leaf();
    switch (pick(8)) {
      case 0:
        return ExprAttribute{.range = next(), .value = make(depth - 1), .attr = Identifier{.id = Name(word()), .range = next()}};
      case 1: {
        ThinList<PyExpr> args;
        for (int i = pick(3); i > 0; --i) args.push_back(make(depth - 1));
        ThinList<Keyword> keywords;
        if (pick(2)) {
          keywords.push_back(Keyword{.range = next(), .arg = Identifier{.id = Name(word()), .range = next()}, .value = make(depth - 1)});
        }
        return ExprCall{.range = next(),
                        .func = make(depth - 1),
                        .arguments = Arguments{.range = next(), .args = std::move(args), .keywords = std::move(keywords)}};
      }
      case 2:
        return ExprSubscript{.range = next(), .value = make(depth - 1), .slice = make(depth - 1)};
      case 3:
        return ExprCompare{.range = next(),
                           .left = make(depth - 1),
                           .ops = ThinList<CompareOperator>::of(CompareOperator::NotEq),
                           .comparators = ThinList<PyExpr>::of(make(depth - 1))};
      case 4:
        return ExprBoolOp{.range = next(), .op = BoolOperator::And, .values = ThinList<PyExpr>::of(make(depth - 1), make(depth - 1))};
      case 5: {
        ThinList<InterpolatedStringElement> elements;
        elements.push_back(InterpolatedStringLiteralElement{.range = next(), .value = Text("Hello, ")});
        elements.push_back(InterpolatedElement{.range = next(), .expression = make(depth - 1)});
        return ExprFString{.range = next(),
                           .value = FStringValue::single(FString{.range = next(), .elements = std::move(elements)})};
      }
      case 6:
        return ExprBinOp{.range = next(), .left = make(depth - 1), .op = BinaryOperator::Add, .right = make(depth - 1)};
      default:
        return ExprIf{.range = next(), .test = make(depth - 1), .body = make(depth - 1), .orelse = make(depth - 1)};
    }
  }

 private:
  PyExpr leaf() {
    switch (pick(4)) {
      case 0:
        return ExprNumberLiteral{.range = next(), .value = Int::small(pick(1000))};
      case 1:
        return ExprStringLiteral{.range = next(),
                                 .value = StringLiteralValue::single(StringLiteral{.range = next(), .value = Text(word())})};
      default:
        return ExprName{.range = next(), .id = Name(word())};
    }
  }
  std::string_view word() {
    static constexpr std::string_view kWords[] = {"user", "items", "title", "request", "is_active", "get_absolute_url",
                                                  "count", "page_obj", "csrf_token", "x"};
    return kWords[pick(std::size(kWords))];
  }
  int pick(size_t n) { return static_cast<int>(random_() % n); }
  TextRange next() {
    at_ += 3;
    return TextRange::at(at_, 2);
  }

  std::mt19937_64 random_;
  TextSize at_ = 0;
};

std::vector<PyExpr> corpus(size_t count) {
  ExpressionMaker maker(7);
  std::vector<PyExpr> expressions;
  expressions.reserve(count);
  for (size_t i = 0; i < count; ++i) expressions.push_back(maker.make(1 + static_cast<int>(i % 4)));
  return expressions;
}

int64_t node_count(const std::vector<PyExpr>& expressions) {
  // The debug text lists every node once as a variant name followed by "(Expr".
  int64_t nodes = 0;
  for (const PyExpr& expr : expressions) {
    const std::string text = debug_text(expr);
    for (size_t at = text.find("(Expr"); at != std::string::npos; at = text.find("(Expr", at + 1)) ++nodes;
  }
  return nodes;
}

constexpr size_t kExpressions = 10000;

void BM_ComparableFormBuiltTwiceAndCompared(benchmark::State& state) {
  const std::vector<PyExpr> expressions = corpus(kExpressions);
  for (auto _ : state) {
    for (const PyExpr& expr : expressions) {
      ComparableExpr before = comparable_expr_from(expr);
      ComparableExpr after = comparable_expr_from(expr);
      benchmark::DoNotOptimize(comparable_expr_eq(before, after));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(expressions.size()));
  state.counters["nodes"] = static_cast<double>(node_count(expressions));
}
BENCHMARK(BM_ComparableFormBuiltTwiceAndCompared);

void BM_ComparableFormDebugText(benchmark::State& state) {
  const std::vector<PyExpr> expressions = corpus(kExpressions);
  std::vector<ComparableExpr> forms;
  for (const PyExpr& expr : expressions) forms.push_back(comparable_expr_from(expr));
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const ComparableExpr& form : forms) {
      std::string text = comparable_expr_debug_text(form);
      bytes += static_cast<int64_t>(text.size());
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(forms.size()));
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ComparableFormDebugText);

void BM_ExprEqual(benchmark::State& state) {
  const std::vector<PyExpr> a = corpus(kExpressions);
  const std::vector<PyExpr> b = corpus(kExpressions);
  for (auto _ : state) {
    for (size_t i = 0; i < a.size(); ++i) benchmark::DoNotOptimize(expr_eq(a[i], b[i]));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_ExprEqual);

void BM_DeepCopy(benchmark::State& state) {
  const std::vector<PyExpr> expressions = corpus(kExpressions);
  for (auto _ : state) {
    for (const PyExpr& expr : expressions) {
      PyExpr copy = deep_copy(expr);
      benchmark::DoNotOptimize(copy);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(expressions.size()));
}
BENCHMARK(BM_DeepCopy);

void BM_DebugText(benchmark::State& state) {
  const std::vector<PyExpr> expressions = corpus(kExpressions);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const PyExpr& expr : expressions) {
      std::string text = debug_text(expr);
      bytes += static_cast<int64_t>(text.size());
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(expressions.size()));
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DebugText);

// a+a+...+a: the walks over one deep left spine.
void BM_ComparableFormOfDeepChain(benchmark::State& state) {
  const int terms = static_cast<int>(state.range(0));
  PyExpr chain = ExprName{.range = TextRange(0, 1), .id = Name("a")};
  for (int i = 1; i < terms; ++i) {
    chain = ExprBinOp{.range = TextRange(0, static_cast<TextSize>(2 * i + 1)),
                      .left = std::move(chain),
                      .op = BinaryOperator::Add,
                      .right = ExprName{.range = TextRange::at(static_cast<TextSize>(2 * i), 1), .id = Name("a")}};
  }
  for (auto _ : state) {
    ComparableExpr a = comparable_expr_from(chain);
    ComparableExpr b = comparable_expr_from(chain);
    benchmark::DoNotOptimize(comparable_expr_eq(a, b));
  }
  state.SetItemsProcessed(state.iterations() * terms);
}
BENCHMARK(BM_ComparableFormOfDeepChain)->Arg(100000);

}  // namespace
