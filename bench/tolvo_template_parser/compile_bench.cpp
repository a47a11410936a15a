// The template compiler on about 1 MB of template: lowering a parsed tree
// to code values, rendering them as the Python module, and both.
//
// The template is read from the file named by TOLVO_TEMPLATE_FILE when it is
// set (the 1 MB template of bench/parse_template.py is written by its
// `--dump DIR` as DIR/1MB.tolvo.html); otherwise it is built here from
// blocks of the same kinds: loops with if/elif/else chains, components with
// fills, forms with expression attributes, tables, slots and prose.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_text.h"
#include "tolvo_template_parser/compiler/compile_template_nodes.h"
#include "tolvo_template_parser/compiler/render_python.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

using namespace tolvo::template_parser;

constexpr size_t kMegabyte = 1'000'000;

std::string built_template() {
  return bench::repeat(
      "<section class=\"list\" id=\"list-1\">\n  {# a note #}\n"
      "  <h2 class=\"title\">{{ page.title.upper() }} alpha</h2>\n"
      "  <c-for each=\"i, post in enumerate(posts)\">\n"
      "    <article c-class=\"'odd' if i % 2 else 'even'\" c-data-id=\"post.id\">\n"
      "      <c-if cond=\"post.published and i < limit\"><h3><a class=\"link\" c-href=\"post.url\">"
      "{{ post.title }}</a></h3></c-if>\n"
      "      <c-elif cond=\"post.draft\"><em>draft</em></c-elif>\n"
      "      <c-else><span class=\"muted\">bravo cobalt</span></c-else>\n"
      "      <c-card c-title=\"post.title\" c-size=\"2\">\n"
      "        <c-fill name=\"header\"><strong>{{ post.author.name }}</strong> delta</c-fill>\n"
      "        <c-fill name=\"default\"><p>{{ post.summary[:120] }}</p></c-fill>\n"
      "      </c-card>\n"
      "      <img src=\"/static/blank.png\" width=\"48\" height=\"48\" c-alt=\"post.title\">\n"
      "    </article>\n"
      "  </c-for><c-empty>\n    <p>nothing here yet</p>\n  </c-empty>\n</section>\n"
      "<form method=\"post\" c-action=\"urls.save\">\n"
      "  <div class=\"field\"><label for=\"f1\">name</label><input id=\"f1\" name=\"name\" type=\"text\" "
      "c-value=\"form.name.value or ''\">\n"
      "    <c-if cond=\"errors.get('name')\"><p class=\"error\">{{ errors['name'][0] }}</p></c-if></div>\n"
      "  <button type=\"submit\" c-disabled=\"not form.valid\">save</button>\n</form>\n"
      "<table class=\"data\"><thead><tr><th>A</th><th>B</th></tr></thead><tbody>\n"
      "  <tr c-for=\"row in rows\" c-class=\"row.kind\"><td>{{ row.a }}</td><td>{{ row.b * row.qty }}</td></tr>\n"
      "</tbody></table>\n"
      "<aside class=\"side\"><c-slot name=\"aside\"><p>echo fjord {{ site.name }}</p></c-slot></aside>\n"
      "<p>garnet harbor indigo juniper <b>{{ user.display_name }}</b> kestrel lumen meadow</p>\n",
      kMegabyte);
}

std::string bench_template() {
  if (const char* path = std::getenv("TOLVO_TEMPLATE_FILE")) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (in) return text.str();
  }
  return built_template();
}

Template parsed(const std::string& text) {
  auto tree = parse_template_source(text, ExpressionLanguageCode::Python);
  if (!tree) std::abort();
  return std::move(*tree);
}

/// Times the steps of a compile that `timed` names on fresh copies of the
/// parsed template; the copy, and lowering when only rendering is timed,
/// run with the clock stopped.
enum class Steps { Lower, Render, Both };

void compile_steps(benchmark::State& state, Steps timed) {
  const std::string text = bench_template();
  const Template tree = parsed(text);
  for (auto _ : state) {
    state.PauseTiming();
    Template copy = tree;
    if (timed != Steps::Render) state.ResumeTiming();
    auto nodes = compile_template_nodes(std::move(copy.elements));
    if (!nodes) state.SkipWithError("the template does not compile");
    if (timed == Steps::Lower) {
      benchmark::DoNotOptimize(nodes);
      state.PauseTiming();
      nodes = {};
    } else if (timed == Steps::Render) {
      state.ResumeTiming();
    }
    if (timed != Steps::Lower) benchmark::DoNotOptimize(generate_python_module(std::move(*nodes)));
    if (timed == Steps::Lower) state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CompileLower(benchmark::State& state) { compile_steps(state, Steps::Lower); }
void BM_CompileRender(benchmark::State& state) { compile_steps(state, Steps::Render); }
void BM_CompileLowerAndRender(benchmark::State& state) { compile_steps(state, Steps::Both); }

BENCHMARK(BM_CompileLower)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileLowerAndRender)->Unit(benchmark::kMillisecond);

}  // namespace
