"""A short tour of tolvo_core's services, as far as they are built."""

import tolvo_core
from tolvo_core import template_parser

print("tolvo_core submodules:", ", ".join(tolvo_core.__all__))
for name in tolvo_core.__all__:
    module = getattr(tolvo_core, name)
    print(f"  {name}: {', '.join(module.__all__)}")

print()
print("parse_template signature:", template_parser.parse_template.__text_signature__)
print("HTML void elements:", ", ".join(sorted(template_parser.HTML_VOID_ELEMENTS)))
print("Attributes of <c-fill>:", ", ".join(sorted(template_parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES["c-fill"])))

try:
    template_parser.parse_template(42)
except TypeError as error:
    print("parse_template(42) ->", f"TypeError: {error}")
