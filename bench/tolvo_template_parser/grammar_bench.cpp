// The template grammar on ordinary templates and on adversarial ones of
// about 1 MB (repeated unclosed bodies, comments and tags, deep braces,
// escaped quotes), fast and, on smaller inputs, read literally.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_text.h"
#include "tolvo_template_parser/grammar/template_grammar.h"

namespace {

using tolvo::template_parser::bench::repeat;

using tolvo::template_parser::run_template_grammar;
using tolvo::template_parser::run_template_grammar_literally;
using tolvo::template_parser::TemplateRule;

constexpr size_t kMegabyte = 1 << 20;

// The script's expression holds a nested dict and the string "}}", so the first closing braces
// after its opening ones sit inside a Python string. A match that stopped there would cut the
// expression short.
std::string ordinary(size_t bytes) {
  return repeat(
      "<div class=\"card\" #c-key=\"{{ item.id }}\">\n  <h2>{{ item.title | upper }}</h2>\n"
      "  {# a note #}\n  <c-if cond=\"{{ item.visible }}\"><p>Text &amp; more text</p></c-if>\n"
      "  <script>let data = {{ {'a': [1, 2, 3], 'b': \"}}\"} }};</script>\n"
      "  <!-- comment --><input type=checkbox checked/>\n</div>\n",
      bytes);
}

// Callers build the text before the loop, so only matching and destroying the result are timed.
// The result is not inspected, so a text the grammar rejects is timed like one it accepts.
void run(benchmark::State& state, const std::string& text, bool literally = false) {
  for (auto _ : state) {
    auto result = literally ? run_template_grammar_literally(TemplateRule::template_, text)
                            : run_template_grammar(TemplateRule::template_, text);
    benchmark::DoNotOptimize(result);
  }
  // Throughput counts the real text, prefix and last whole piece included: 15-byte pieces up to
  // 1,048,576 bytes give 69,906 copies, 1,048,590 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Ordinary(benchmark::State& state) { run(state, ordinary(kMegabyte)); }
void BM_UnclosedScripts(benchmark::State& state) { run(state, repeat("<script>x = 1; ", kMegabyte)); }
// Each piece completes an expression and a comment, but its end tag names div, so no script is
// ever closed.
void BM_UnclosedScriptsWithExpressions(benchmark::State& state) {
  run(state, repeat("<script>{{ a }}{# c #}</div>", kMegabyte));
}
void BM_UnclosedRaw(benchmark::State& state) { run(state, repeat("<c-raw>{{ x ", kMegabyte)); }
// Each piece ends in ">" but never in "-->", so every opener can search to the end of the text in
// vain.
void BM_UnclosedComments(benchmark::State& state) { run(state, repeat("<!-- x>", kMegabyte)); }
// One script is opened; the near misses are a name one letter short, the right name followed by an
// attribute, and another tag's end.
void BM_ScriptWithFalseEndTags(benchmark::State& state) {
  run(state, "<script>" + repeat("</scrip </script x=\"1\" </div>", kMegabyte));
}
void BM_UnclosedTagAttributes(benchmark::State& state) { run(state, "<div " + repeat("a=b c='d' ", kMegabyte)); }
// The first quote opens a string and each backslash escapes the quote after it, so the string is
// still open at the final braces.
void BM_EscapedQuotes(benchmark::State& state) { run(state, "{{ " + repeat("\"\\", kMegabyte) + " }}"); }
// Balanced nesting 524,288 levels deep.
void BM_DeepBraces(benchmark::State& state) {
  run(state, "{{ " + std::string(kMegabyte / 2, '{') + std::string(kMegabyte / 2, '}') + " }}");
}
void BM_DeepUnclosedBraces(benchmark::State& state) { run(state, "{{ " + std::string(kMegabyte, '{')); }

// The literal reading on 64 kB of the same inputs, to show what the fast one saves.
void BM_LiteralOrdinary(benchmark::State& state) { run(state, ordinary(64 << 10), true); }
void BM_LiteralUnclosedScripts(benchmark::State& state) { run(state, repeat("<script>x = 1; ", 64 << 10), true); }
// Same text as the literal run above. Against the 1 MB run, about 16 times the time means linear
// growth and about 256 times means quadratic.
void BM_FastUnclosedScripts64k(benchmark::State& state) { run(state, repeat("<script>x = 1; ", 64 << 10)); }

BENCHMARK(BM_Ordinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedScriptsWithExpressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedComments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptWithFalseEndTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedTagAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EscapedQuotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepBraces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepUnclosedBraces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralOrdinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralUnclosedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnclosedScripts64k)->Unit(benchmark::kMillisecond);

}  // namespace
