"""Start-up of the native module: submodules, members, signatures and constants."""

import importlib
import sys
import textwrap

import pytest

import tolvo_core
from tolvo_core import _tolvo_core as native

SUBMODULES = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]

MEMBERS = {
    "html_transform": ["transform_html", "mark_html"],
    "i18n": [
        "canonicalize_locale", "locale_direction", "TextCatalog", "CatalogCompiler",
        "CompiledCatalog", "I18nCompileError",
    ],
    "safe_eval": ["safe_eval"],
    "template_formatter": [
        "format_template", "python_expression_provider", "prepare_embedded_format",
        "finish_embedded_format", "_EmbeddedFormatPlan", "TemplateFormatError",
    ],
    "template_parser": [
        "parse_template", "compile_template", "analyze_browser_source",
        "analyze_component_scope_writes", "analyze_component_source",
        "ParseDiagnostic", "Token", "Comment", "HtmlAttrKind", "FillDataField",
        "FillDataPattern", "HtmlAttr", "HtmlStartTag", "HtmlEndTag", "Expr", "Text",
        "Node", "TemplateElement", "StaticNamedSlot", "Template", "TagRules",
        "HTML_VOID_ELEMENTS", "RESERVED_TAG_NAMES", "TOLVO_DIRECTIVE_NAMES",
        "STRUCTURAL_TAG_ATTRIBUTE_NAMES",
    ],
}

FUNCTIONS = [
    ("html_transform", "transform_html",
     "(html, root_attributes, all_attributes, *, check_end_names=False, "
     "track_added_attributes_for_tags_with_this_attribute=None)",
     "Transform given HTML string."),
    ("html_transform", "mark_html", "(html, root_attributes, placeholder_attr)",
     "Splice attributes onto root-level tags and split the HTML around child"),
    ("i18n", "canonicalize_locale", "(value)",
     "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases."),
    ("i18n", "locale_direction", "(value)",
     "Return the writing direction derived from a canonical locale's likely script."),
    ("safe_eval", "safe_eval", "(source)",
     "Transform a Python expression string to make it safe for evaluation."),
    ("template_formatter", "format_template", "(source)",
     "Format authored Tolvo template text without app discovery or global state."),
    ("template_formatter", "python_expression_provider", "()",
     "Return the pinned identity of the built-in Python expression formatter."),
    ("template_formatter", "prepare_embedded_format", "(source)",
     "Prepare structural Tolvo output and discover safe embedded provider regions."),
    ("template_formatter", "finish_embedded_format", "(plan, results)",
     "Validate provider replies and atomically compose the prepared plan."),
    ("template_parser", "parse_template", "(input, lang=None, user_rules=None)",
     "Parse a Tolvo template string into a Template AST."),
    ("template_parser", "compile_template", "(template, lang=None)",
     "Compile a parsed Template AST into host-language source code."),
    ("template_parser", "analyze_browser_source", "(input, mode)",
     "Parse one Alpine expression/statement and return exact free identifier ranges."),
    ("template_parser", "analyze_component_scope_writes", "(input)",
     "Return direct synchronous `$component` scope writes and their source ranges."),
    ("template_parser", "analyze_component_source", "(input)",
     "Return detached source facts for runtime `$component` initializers."),
]


def test_module_and_package_all():
    assert native.__all__ == SUBMODULES
    assert tolvo_core.__all__ == SUBMODULES
    for name in SUBMODULES:
        sub = getattr(native, name)
        assert sub.__name__ == name
        assert getattr(tolvo_core, name) is sub
        assert sub.__all__ == MEMBERS[name]
        for member in MEMBERS[name]:
            assert hasattr(sub, member), (name, member)
    assert "template_parser" in native.__doc__ and "submodule" in native.__doc__


def test_dotted_imports_reach_the_native_submodules():
    from tolvo_core.template_parser import parse_template
    from tolvo_core import template_parser

    assert template_parser is native.template_parser
    assert parse_template is native.template_parser.parse_template


def test_second_import_returns_the_same_module():
    name = native.__name__
    first = sys.modules.pop(name)
    try:
        again = importlib.import_module(name)
        assert again is first
    finally:
        sys.modules[name] = first


def test_sub_interpreter_is_refused_and_first_module_keeps_working():
    si = pytest.importorskip("_xxsubinterpreters", reason="this interpreter has no sub-interpreters")
    interp = si.create()
    try:
        code = textwrap.dedent(f"""
            import sys
            sys.path[:0] = {sys.path!r}
            try:
                import tolvo_core._tolvo_core
            except ImportError as e:
                assert "sub-interpreters" in str(e), str(e)
            else:
                raise AssertionError("imported in a sub-interpreter")
        """)
        si.run_string(interp, code)
    finally:
        si.destroy(interp)
    assert native.template_parser.HTML_VOID_ELEMENTS


@pytest.mark.parametrize("module,name,signature,first_line", FUNCTIONS)
def test_function_signatures_and_docs(module, name, signature, first_line):
    fn = getattr(getattr(native, module), name)
    assert fn.__text_signature__ == signature
    assert fn.__doc__.splitlines()[0] == first_line
    assert fn.__module__ == module
    assert fn.__self__ is getattr(native, module)


def test_constants():
    tp = native.template_parser
    assert isinstance(tp.HTML_VOID_ELEMENTS, frozenset) and len(tp.HTML_VOID_ELEMENTS) == 14
    assert tp.RESERVED_TAG_NAMES == frozenset(
        ["c-if", "c-elif", "c-else", "c-for", "c-empty", "c-raw", "c-fill", "c-slot"])
    assert len(tp.TOLVO_DIRECTIVE_NAMES) == 10
    assert {"$c-props", "c-$c-props"} <= tp.TOLVO_DIRECTIVE_NAMES
    mapping = tp.STRUCTURAL_TAG_ATTRIBUTE_NAMES
    assert list(mapping) == ["c-if", "c-elif", "c-else", "c-for", "c-empty", "c-raw", "c-fill", "c-slot"]
    assert mapping["c-else"] == frozenset()
    assert mapping["c-fill"] == frozenset(["name", "c-name", "data", "fallback", "c-bind"])
    assert len(mapping["c-slot"]) == 10
    with pytest.raises(TypeError):
        mapping["c-if"] = frozenset()


CLASSES = [
    # (submodule, class, text signature or None, first doc line, subclassable, constructible)
    ("i18n", "TextCatalog", "(locale, source, origin)",
     "A checked expression-free source unit kept for compatibility.", False, True),
    ("i18n", "CatalogCompiler", "()", "Stateful parser cache for one complete project catalog graph.", False, True),
    ("i18n", "CompiledCatalog", None, "Immutable checked project catalog and runtime.", False, False),
    ("template_formatter", "_EmbeddedFormatPlan", None,
     "Opaque source-bound handle used to finish an embedded-formatting pass.", False, False),
    ("template_parser", "ParseDiagnostic", None, "Machine-readable details for one template parse failure.",
     False, False),
    ("template_parser", "Token", "(content, start_index, end_index, line_col)",
     "Represents a section in the template string.", False, True),
    ("template_parser", "HtmlAttrKind", None,
     "The kind of HTML attribute, determining how it should be processed", False, False),
    ("template_parser", "Node", None, "Represents a node in the template tree (AST version)", True, False),
    ("template_parser", "TemplateElement", None, "Represents a single element in a template", True, False),
    ("template_parser", "TagRules",
     "(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., slot_data_fields=...)",
     "Attribute validation rules for special tags", False, True),
]


@pytest.mark.parametrize("module,name,signature,first_line,subclassable,constructible", CLASSES)
def test_class_objects(module, name, signature, first_line, subclassable, constructible):
    cls = getattr(getattr(native, module), name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__text_signature__ == signature
    assert cls.__doc__.splitlines()[0] == first_line
    assert "__dict__" not in dir(cls) and cls.__weakrefoffset__ == 0
    if subclassable:
        sub = type("Sub", (cls,), {})
        assert issubclass(sub, cls)
    else:
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    if not constructible:
        with pytest.raises(TypeError):
            cls()


def test_variant_classes_are_class_attributes():
    tp = native.template_parser
    for parent, attrs in [(tp.TemplateElement, ["Node", "Expr", "Text"]), (tp.Node, ["WithBody", "SelfClosing"])]:
        for attr in attrs:
            variant = getattr(parent, attr)
            assert variant is getattr(parent, attr)
            assert variant.__name__ == f"{parent.__name__}_{attr}"
            assert issubclass(variant, parent)
            assert variant.__name__ not in tp.__all__
            with pytest.raises(TypeError):
                type("Sub", (variant,), {})
    assert tp.TemplateElement.Expr.__text_signature__ == "(_0)"
    assert tp.Node.SelfClosing.__text_signature__ == (
        "(start_tag, used_variables, introduced_variables, comments, contains_fills)")


def test_exception_types():
    tfe = native.template_formatter.TemplateFormatError
    ice = native.i18n.I18nCompileError
    assert tfe.__module__ == "tolvo_core.template_formatter" and tfe.__name__ == "TemplateFormatError"
    assert ice.__module__ == "tolvo_core.i18n" and ice.__name__ == "I18nCompileError"
    assert issubclass(tfe, ValueError) and issubclass(ice, ValueError)
    assert tfe.__bases__ == (ValueError,)
    for attr in ("code", "message", "range", "diagnostic", "diagnostic_json"):
        assert not hasattr(tfe, attr) and not hasattr(ice, attr)
