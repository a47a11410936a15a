// The tree builder on about 1 MB of ordinary templates, against the grammar
// run it starts from: what building the tree adds to matching the text.
// Expressions go to a handler that reads nothing, so the figures are the
// builder's own (tokens, attributes, nested template values, tag pairing).
// The whole parse, with the Python handler and validation, is timed beside.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_text.h"
#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/template_builder.h"

namespace {

using tolvo::template_parser::bench::repeat;

using namespace tolvo::template_parser;

constexpr size_t kMegabyte = 1 << 20;

/// A handler that accepts every expression and finds nothing in it.
class SilentLanguage final : public ExpressionLanguage {
 public:
  std::expected<ParsedExpression, std::string> parse_expression(std::string_view) const override { return {}; }
  std::expected<LoopVariables, std::string> extract_loop_variables(std::string_view) const override { return {}; }
  std::expected<std::string, std::string> generate_code(std::vector<CodeNode>) const override { return {}; }
};

std::string cards(size_t bytes) {
  return repeat(
      "<div class=\"card\" #c-key=\"item.id\" {# card #}>\n"
      "  <h2 c-class=\"item.kind\">{{ item.title }}</h2>\n"
      "  {# a note #}\n"
      "  <c-card c-title=\"<>{{ item.name }} <b>new</b></>\" c-if=\"item.visible\">\n"
      "    <p>Text &amp; more text, {{ user.name }}.</p>\n"
      "    <input type=checkbox checked/><br>\n"
      "  </c-card>\n"
      "  <script>let data = {{ payload }};</script>\n"
      "  <!-- comment -->\n"
      "</div>\n",
      bytes);
}

void BM_GrammarOnly(benchmark::State& state) {
  const std::string text = cards(kMegabyte);
  for (auto _ : state) benchmark::DoNotOptimize(run_template_grammar(TemplateRule::template_, text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void build(benchmark::State& state, const std::string& text) {
  const ParserContext context = ParserContext::top_level(text, std::make_shared<const SilentLanguage>());
  for (auto _ : state) {
    auto result = build_template(*context.source, context);
    if (!result) state.SkipWithError("the template does not build");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Build(benchmark::State& state) { build(state, cards(kMegabyte)); }

void BM_BuildDeepNesting(benchmark::State& state) {
  std::string text;
  for (size_t i = 0; i < 50000; ++i) text += "<div a=\"b\">";
  text += "{{ x }}";
  for (size_t i = 0; i < 50000; ++i) text += "</div>";
  build(state, text);
}

// Control-flow chains, loops, components with fills and slots: what tag
// validation and scoping add.
void BM_BuildControlFlow(benchmark::State& state) {
  build(state, repeat("<c-for each=\"row in rows\">\n"
                      "  <c-if cond=\"row.ok\"><c-card #c-key=\"row.id\">\n"
                      "    <c-fill name=\"title\">{{ text }}</c-fill>\n"
                      "    <c-if cond=\"row.more\"><c-fill name=\"more\"><p>{{ row }}</p></c-fill></c-if>\n"
                      "  </c-card></c-if>\n"
                      "  <c-elif cond=\"row.late\"><c-slot name=\"late\" required/></c-elif>\n"
                      "  <c-else><li c-for=\"cell in row.cells\" c-title=\"cell\">{{ cell }}</li></c-else>\n"
                      "</c-for><c-empty>none</c-empty>\n",
                      kMegabyte));
}

void BM_ParsePython(benchmark::State& state) {
  const std::string text = cards(kMegabyte);
  for (auto _ : state) {
    auto result = parse_template_source(text, ExpressionLanguageCode::Python);
    if (!result) state.SkipWithError("the template does not parse");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_GrammarOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePython)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildControlFlow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDeepNesting)->Unit(benchmark::kMillisecond);

}  // namespace
