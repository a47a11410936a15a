"""A short tour of tolvo_core's services, as far as they are built."""

import tolvo_core
from tolvo_core import html_transform, safe_eval, template_parser

print("tolvo_core submodules:", ", ".join(tolvo_core.__all__))

print("\n== html_transform")
html = '<div class="card"><p>Hello</p><br></div><span>tail</span>'
out, tracked = html_transform.transform_html(html, ["data-root"], ["data-v-1"])
print("transform_html:", out)
segments, placeholders = html_transform.mark_html(
    '<section><template data-slot="a"></template><p>x</p></section>', ["data-root"], "data-slot")
print("mark_html segments:", segments)
print("mark_html placeholders:", placeholders)

print("\n== safe_eval")
for expression in ["my_var + 1", "user.name.upper()", "items[0] if items else default"]:
    print(f"{expression!r:34} -> {safe_eval.safe_eval(expression)}")
try:
    safe_eval.safe_eval("().__class__.__base__ if 0 else (yield)")
except SyntaxError as error:
    print("refused:", error)

print("\n== template_parser")
print("parse_template signature:", template_parser.parse_template.__text_signature__)
print("Attributes of <c-fill>:", ", ".join(sorted(template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES["c-fill"])))
token = template_parser.Token("x", 3, 4, (1, 4))
expr = template_parser.Expr(template_parser.Token("{{ x }}", 0, 7, (1, 1)), token, [token], [])
print("A hand-built Expr:", expr)
try:
    template_parser.parse_template(42)
except TypeError as error:
    print("parse_template(42) ->", f"TypeError: {error}")
