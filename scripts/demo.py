"""A short tour of tolvo_core's services, as far as they are built."""

import decimal
import pathlib
import sys
import types

import tolvo_core
from tolvo_core import html_transform, i18n, safe_eval, template_parser

print("tolvo_core submodules:", ", ".join(tolvo_core.__all__))

print("\n== html_transform")
html = '<div class="card"><p>Hello</p><br></div><span>tail</span>'
out, tracked = html_transform.transform_html(html, ["data-root"], ["data-v-1"])
print("transform_html:", out)
segments, placeholders = html_transform.mark_html(
    '<section><template data-slot="a"></template><p>x</p></section>', ["data-root"], "data-slot")
print("mark_html segments:", segments)
print("mark_html placeholders:", placeholders)

print("\n== i18n")
for locale in ["EN-us", "iw", "sgn-BR", "de-DD", "en-u-nu-thai-ca-buddhist"]:
    print(f"canonicalize_locale({locale!r}) -> {i18n.canonicalize_locale(locale)!r}")
for locale in ["ar", "en", "und-EG", "und"]:
    print(f"locale_direction({locale!r}) -> {i18n.locale_direction(locale)!r}")
try:
    i18n.canonicalize_locale("en_US")
except ValueError as error:
    print("refused:", error)
compiler = i18n.CatalogCompiler()
try:
    compiler.compile('{"schema_version": 1, "active_locales": ["en", "iw"], "packages": [], "catalogs": []}')
except i18n.I18nCompileError as error:
    print("CatalogCompiler refused the request:", error.code, "-", error)
SOURCE = "# @param {str} $name - Who is greeted\nhello = Hello { $name } from { -brand }\n    .title = Hi\n-brand = Tolvo\n"
print("analyze_source ->", compiler.analyze_source("hello.ftl", SOURCE))
try:
    compiler.analyze_source("hello.ftl", "# @param {string} $name\nhello = Hello { $name }\n")
except i18n.I18nCompileError as error:
    print("analyze_source refused:", error.code, "-", error)

print("\n== safe_eval")
for expression in ["my_var + 1", "user.name.upper()", "items[0] if items else default"]:
    print(f"{expression!r:34} -> {safe_eval.safe_eval(expression)}")
try:
    safe_eval.safe_eval("().__class__.__base__ if 0 else (yield)")
except SyntaxError as error:
    print("refused:", error)

print("\n== template_parser")
TEMPLATE = """\
<c-slot name="header">
  <h1>{{ title }}</h1>
</c-slot>
<ul class="products">
  <c-for each="product in products">
    <li c-data-id="product.id">
      <c-product-card c-product="product" c-on-sale="product.price < budget">
        <c-fill name="badge">
          <c-if cond="product.stock == 0"><em>sold out</em></c-if>
          <c-else>{{ product.stock }} left</c-else>
        </c-fill>
      </c-product-card>
    </li>
  </c-for>
  <c-empty><li>No products for {{ user.name }}.</li></c-empty>
</ul>
<c-slot name="footer" required/>
"""
template = template_parser.parse_template(TEMPLATE)
print("Variables the template reads from its context:")
for token in template.used_variables:
    print(f"  {token.content:10} line {token.line_col[0]}, column {token.line_col[1]}")
print("Slots it declares:", ", ".join(
    f"{slot.token.content}{' (required)' if slot.required else ''}" for slot in template.slots))
print("Top-level elements:", len(template.elements))
try:
    template_parser.parse_template("<ul>\n  <li>{{ item }}</li>\n</ol>")
except SyntaxError as error:
    print("A mismatched tag:", error.diagnostic.code, "at bytes",
          (error.diagnostic.start_index, error.diagnostic.end_index))
    print(error)
try:
    template_parser.parse_template(TEMPLATE, lang="Python")
except ValueError as error:
    print("lang='Python' ->", f"ValueError: {error}")

print("\ncompile_template: the module of generate_template(), whose constructors the host writes")
GREETING = '<p class="greeting">Hello {{ user.name }}</p><c-if cond="user.admin"><a href="/admin">admin</a></c-if>'
print(template_parser.compile_template(template_parser.parse_template(GREETING)), end="")

# The host example of this checkout: a runtime for compiled templates and a
# sandbox for their expressions (left without a bytecode cache in the checkout).
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
import host  # noqa: E402

print("\nThe same, rendered by examples/host.py (every expression through safe_eval and its sandbox):")
print(host.render(host.load(GREETING), {"user": types.SimpleNamespace(name="Ana & Bo", admin=True)}))

print("\nThe template read above, rendered by examples/host.py with a product-card component:")
host.COMPONENTS["product-card"] = host.load(
    """<article c-class="props['on-sale'] and 'sale'"><h2>{{ product.name }}</h2>"""
    """<p>{{ f'{product.price:.2f}' }} EUR</p><c-slot name="badge"/></article>""")
PRODUCTS = [types.SimpleNamespace(id=1, name="Green tea", price=decimal.Decimal("4.5"), stock=3),
            types.SimpleNamespace(id=2, name="Tea & cake", price=decimal.Decimal("7.25"), stock=0)]
print(host.render(host.load(TEMPLATE), {"title": "Teas", "products": PRODUCTS, "budget": 5,
                                       "user": types.SimpleNamespace(name="Ana")}))

print("\nJavaScript in templates: the free identifiers of Alpine snippets, with byte ranges")
for snippet, mode in [("open = !open", "expression"), ("items.map(i => i.id)", "expression"),
                      ("let total = 0; total += price * qty", "statement"), ("a +", "expression")]:
    print(f"  analyze_browser_source({snippet!r}, {mode!r}) -> {template_parser.analyze_browser_source(snippet, mode)}")
COMPONENT = """\
$component(({ scope, items = [] }) => {
  scope.count = items.length
  Object.assign(scope, { open: false, title })
  setTimeout(() => { scope.late = 1 })
})"""
ok, free, facts, writes = template_parser.analyze_component_source(COMPONENT)
print("analyze_component_source: ok", ok)
print("  free identifiers:", free)
print("  parameter facts:", facts)
print("  scope writes:", writes)

print("\n== template_formatter")
from tolvo_core import template_formatter  # noqa: E402

UNFORMATTED = (
    '<div class="cards" id="featured-cards" data-analytics-category="featured" '
    'data-analytics-label="homepage-carousel"><ul>\n<c-for each="card in cards">\n'
    '<li><c-badge c-count="card.count+1"/> {{card.price*(1+tax_rate)}}</li>\n</c-for>'
    '<c-empty><li>No cards yet.</li></c-empty></ul></div>'
)
print("format_template, input:")
print(UNFORMATTED)
print("output:")
print(template_formatter.format_template(UNFORMATTED))
print("expressions formatted by", template_formatter.python_expression_provider())
try:
    template_formatter.format_template("{# fmt: on #}")
except template_formatter.TemplateFormatError as error:
    print("refused:", error.code, error.range, error.message)

EMBEDDED = (
    "<div><script>\n        let total = 0;\n        for (const n of [1, 2, 3]) total += n;\n</script>"
    "<style>.card { color: red }\n  .card:hover { color: blue }</style></div>"
)
print("\nprepare_embedded_format, input:")
print(EMBEDDED)
plan = template_formatter.prepare_embedded_format(EMBEDDED)
print("plan", plan.id)
for request in plan.requests:
    print("request:", request)


def stand_in_provider(request):
    """Stands in for an outside formatter: every line re-indented to the body's margin."""
    return "\n".join(line.strip() for line in request[4].split("\n"))


results = [("formatted", plan.id, r[0], stand_in_provider(r), "demo-provider", None) for r in plan.requests]
composed, notices, providers = template_formatter.finish_embedded_format(plan, results)
print("finish_embedded_format, composed by", providers, "with notices", notices)
print(composed)
