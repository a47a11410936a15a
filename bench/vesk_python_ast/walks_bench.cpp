// The whole-tree walks over the expressions of the installed Python library
// (VESK_BENCH_LIBRARY, else /usr/lib/python3.11): the comparable form built
// twice and compared (what the template formatter does for every expression
// it checks), its debug text (the formatter's structural projection), and
// equality, deep copy and the debug text of the tree.
//
// Setup reads and parses every .py file of the library once, cuts out the
// source of every outermost expression (one not inside another expression:
// a statement's value, test, target, decorator, annotation, default, ...)
// and parses each on its own, as a template expression is parsed. Every
// expression node of the library then lies in exactly one of these trees.
// An outermost expression that does not parse on its own (a named
// expression or `yield` gets another try in parentheses; a bare `*Ts`
// annotation has none) is left out and counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/deep_copy.h"
#include "vesk_python_ast/equality.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_parser/parser.h"

namespace {

using namespace vesk;

bool is_expression(NodeKind kind) { return kind >= NodeKind::ExprBoolOp && kind <= NodeKind::ExprIpyEscapeCommand; }

struct LibraryExpressions {
  std::vector<PyParsedExpression> parsed;
  size_t files = 0;
  size_t left_out = 0;
  int64_t nodes = 0;

  const PyExpr& expr(size_t i) const { return *parsed[i].syntax.body; }
};

// Appends the outermost expressions of `source` (a module) to `out`.
void add_outermost_expressions(std::string_view source, LibraryExpressions& out) {
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = Mode::Module;
  const auto module = parse_with_options(source, options);
  if (!module) return;
  std::vector<NodeRef> stack{NodeRef(module->syntax)};
  std::vector<NodeRef> children;
  while (!stack.empty()) {
    const NodeRef node = stack.back();
    stack.pop_back();
    if (is_expression(node.kind())) {
      const TextRange range = node_range(node);
      const std::string_view text = source.substr(range.start(), range.length());
      auto parsed = parse_python_expression(text);
      if (!parsed) parsed = parse_python_expression("(" + std::string(text) + ")");
      if (parsed)
        out.parsed.push_back(std::move(*parsed));
      else
        ++out.left_out;
      continue;
    }
    children.clear();
    append_child_nodes(node, children);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

int64_t node_count(const std::vector<PyParsedExpression>& expressions) {
  // The debug text lists every expression node once as a variant name
  // followed by "(Expr".
  int64_t nodes = 0;
  for (const PyParsedExpression& parsed : expressions) {
    const std::string text = debug_text(*parsed.syntax.body);
    for (size_t at = text.find("(Expr"); at != std::string::npos; at = text.find("(Expr", at + 1)) ++nodes;
  }
  return nodes;
}

const LibraryExpressions& library() {
  static const LibraryExpressions corpus = [] {
    LibraryExpressions out;
    const char* root = std::getenv("VESK_BENCH_LIBRARY");
    const std::filesystem::path path = root ? root : "/usr/lib/python3.11";
    if (!std::filesystem::is_directory(path)) return out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() == ".py") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      add_outermost_expressions(text.str(), out);
      ++out.files;
    }
    out.nodes = node_count(out.parsed);
    return out;
  }();
  return corpus;
}

// The library's expressions, or a skipped run when there are none.
const LibraryExpressions* expressions_for(benchmark::State& state) {
  const LibraryExpressions& corpus = library();
  if (corpus.parsed.empty()) {
    state.SkipWithError("no Python library: set VESK_BENCH_LIBRARY");
    return nullptr;
  }
  return &corpus;
}

void set_counters(benchmark::State& state, const LibraryExpressions& corpus) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.parsed.size()));
  state.counters["files"] = static_cast<double>(corpus.files);
  state.counters["expressions"] = static_cast<double>(corpus.parsed.size());
  state.counters["left_out"] = static_cast<double>(corpus.left_out);
  state.counters["nodes"] = static_cast<double>(corpus.nodes);
}

void BM_ComparableFormBuiltTwiceAndCompared(benchmark::State& state) {
  const LibraryExpressions* corpus = expressions_for(state);
  if (!corpus) return;
  for (auto _ : state) {
    for (size_t i = 0; i < corpus->parsed.size(); ++i) {
      ComparableExpr before = comparable_expr_from(corpus->expr(i));
      ComparableExpr after = comparable_expr_from(corpus->expr(i));
      benchmark::DoNotOptimize(comparable_expr_eq(before, after));
    }
  }
  set_counters(state, *corpus);
}
BENCHMARK(BM_ComparableFormBuiltTwiceAndCompared)->Unit(benchmark::kMillisecond);

void BM_ComparableFormDebugText(benchmark::State& state) {
  const LibraryExpressions* corpus = expressions_for(state);
  if (!corpus) return;
  std::vector<ComparableExpr> forms;
  for (size_t i = 0; i < corpus->parsed.size(); ++i) forms.push_back(comparable_expr_from(corpus->expr(i)));
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const ComparableExpr& form : forms) {
      std::string text = comparable_expr_debug_text(form);
      bytes += static_cast<int64_t>(text.size());
      benchmark::DoNotOptimize(text);
    }
  }
  set_counters(state, *corpus);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ComparableFormDebugText)->Unit(benchmark::kMillisecond);

void BM_ExprEqual(benchmark::State& state) {
  const LibraryExpressions* corpus = expressions_for(state);
  if (!corpus) return;
  std::vector<PyExpr> copies;
  for (size_t i = 0; i < corpus->parsed.size(); ++i) copies.push_back(deep_copy(corpus->expr(i)));
  for (auto _ : state) {
    for (size_t i = 0; i < copies.size(); ++i) benchmark::DoNotOptimize(expr_eq(corpus->expr(i), copies[i]));
  }
  set_counters(state, *corpus);
}
BENCHMARK(BM_ExprEqual)->Unit(benchmark::kMillisecond);

void BM_DeepCopy(benchmark::State& state) {
  const LibraryExpressions* corpus = expressions_for(state);
  if (!corpus) return;
  for (auto _ : state) {
    for (size_t i = 0; i < corpus->parsed.size(); ++i) {
      PyExpr copy = deep_copy(corpus->expr(i));
      benchmark::DoNotOptimize(copy);
    }
  }
  set_counters(state, *corpus);
}
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond);

void BM_DebugText(benchmark::State& state) {
  const LibraryExpressions* corpus = expressions_for(state);
  if (!corpus) return;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < corpus->parsed.size(); ++i) {
      std::string text = debug_text(corpus->expr(i));
      bytes += static_cast<int64_t>(text.size());
      benchmark::DoNotOptimize(text);
    }
  }
  set_counters(state, *corpus);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DebugText)->Unit(benchmark::kMillisecond);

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
