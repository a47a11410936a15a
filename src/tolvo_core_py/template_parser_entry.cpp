// Python entry functions of the template_parser submodule.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_core_py/script_analysis_results.h"
#include "tolvo_core_py/template_tree.h"
#include "tolvo_template_parser/compiler/compile_template_nodes.h"
#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "tolvo_script_analysis/browser_source.h"
#include "tolvo_script_analysis/component_script.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_unicode/debug_quote.h"

namespace tolvo::py {
namespace {

namespace tp = tolvo::template_parser;

// Gives Python the template parser, the template compiler and three script analyses.
// parse_template turns text into a Template object, and compile_template turns such an object into
// source code for the chosen language; both resolve the language through parse_lang_name. The
// analyses take plain text and return tuples or lists built from native records. Every entry
// converts its arguments first, inside guarded, so a conversion failure leaves before any native
// work starts. Parse failures also carry a diagnostic object, which parse_failure attaches to the
// exception.
constexpr const char* kParseTemplateParams[] = {"input", "lang", "user_rules"};
// Only input is required, hence the 1. The slots for lang and user_rules stay null when the caller
// omits them.
constexpr Signature kParseTemplate{"parse_template", nullptr, kParseTemplateParams, 0, 1, {}};
constexpr const char* kCompileTemplateParams[] = {"template", "lang"};
constexpr Signature kCompileTemplate{"compile_template", nullptr, kCompileTemplateParams, 0, 1, {}};
constexpr const char* kBrowserParams[] = {"input", "mode"};
constexpr Signature kAnalyzeBrowserSource{"analyze_browser_source", nullptr, kBrowserParams, 0, 2, {}};
constexpr const char* kInputParam[] = {"input"};
constexpr Signature kAnalyzeComponentScopeWrites{"analyze_component_scope_writes", nullptr, kInputParam, 0, 1, {}};
constexpr Signature kAnalyzeComponentSource{"analyze_component_source", nullptr, kInputParam, 0, 1, {}};

// The language code a `lang` argument names; absent or None means Python.
// "javascript" is taken as "js" though the message lists only short names.
PyResult<tp::ExpressionLanguageCode> parse_lang_name(std::optional<std::string_view> lang) {
  using Code = tp::ExpressionLanguageCode;
  if (!lang) return Code::Python;
  static constexpr std::pair<std::string_view, Code> kNames[] = {
      {"python", Code::Python}, {"php", Code::Php}, {"js", Code::Js},     {"javascript", Code::Js},
      {"go", Code::Go},         {"rust", Code::Rust},
  };
  // The comparison is exact and case-sensitive: "js" and "javascript" both give Code::Js, while
  // "JS" matches no entry and ends in the ValueError below. An empty string is a given name too,
  // so it fails rather than selecting Python.
  for (const auto& [name, code] : kNames) {
    if (*lang == name) return code;
  }
  return fail_value_error("Unknown language: '" + vesk::bounded_quote(*lang) +
                          "'. Supported: python, js, php, go, rust");
}

// The caller's tag rules from a dict of str to TagRules, in the dict's order.
PyResult<std::shared_ptr<const tp::TagRulesMap>> extract_user_rules(PyObject* obj) {
  PyObject* dict = TOLVO_TRY(extract_dict(obj));
  auto rules = std::make_shared<tp::TagRulesMap>();
  DictItems items(dict);
  PyRef key;
  PyRef value;
  while (items.next(key, value)) {
    // Copied into an owned string because the map outlives the key reference, which the next turn
    // of the loop replaces.
    std::string name(TOLVO_TRY(extract_str(key.get())));
    // If two keys yield the same text, the later one wins. A bad key or value ends the conversion,
    // and the partly filled map is dropped.
    rules->insert_or_assign(std::move(name), TOLVO_TRY(extract_tag_rules(value.get())));
  }
  return rules;
}

// The exception of a failed parse: SyntaxError for a grammar error placed in
// the source, ValueError for a semantic one, either carrying the diagnostic.
Failure parse_failure(const tp::TemplateParseError& error) {
  tp::ParseDiagnostic record = tp::build_parse_diagnostic(error);
  PyObject* type = error.is_syntax() ? PyExc_SyntaxError : PyExc_ValueError;
  // The message has to be read here, before the record is moved into the diagnostic object on the
  // next line.
  Failure failure(type, record.message);
  auto diagnostic = wrap_parse_diagnostic(std::move(record));
  // Failing to build the diagnostic replaces the parse error: the caller then sees that failure
  // instead of a SyntaxError or ValueError.
  if (!diagnostic) return std::move(diagnostic.error());
  // Making the instance can itself fail; that failure then stands in its place.
  PyObject* instance = failure.instance();
  // A different type means the instance is some other error raised while making this one, so it is
  // returned without a diagnostic.
  if (Py_TYPE(instance) != reinterpret_cast<PyTypeObject*>(type)) return failure;
  if (PyObject_SetAttrString(instance, "diagnostic", diagnostic->get()) < 0) return Failure::fetch();
  return failure;
}

// Problems are reported in the order of the conversions. With lang="perl" and a user_rules value
// that is not a dict, the user_rules error comes first, because the language name is only looked
// up after the rules are converted.
PyObject* parse_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<3>(kParseTemplate, args, nargs, kwnames));
    std::string_view input = TOLVO_TRY(for_argument("input", extract_str(a[0])));
    std::optional<std::string_view> lang = TOLVO_TRY(for_argument("lang", extract_optional_str(a[1])));
    std::shared_ptr<const tp::TagRulesMap> user_rules;
    // Omitted and None both leave the pointer null, whereas an empty dict gives the parser a
    // non-null, empty map.
    if (a[2] != nullptr && a[2] != Py_None) {
      user_rules = TOLVO_TRY(for_argument("user_rules", extract_user_rules(a[2])));
    }
    tp::ExpressionLanguageCode code = TOLVO_TRY(parse_lang_name(lang));
    auto parsed = tp::parse_template_source(input, code, std::move(user_rules));
    // The parser's error is native; parse_failure picks the Python exception type and attaches the
    // diagnostic.
    if (!parsed) return std::unexpected(parse_failure(parsed.error()));
    return wrap_template(std::move(*parsed));
  });
}

// Works in two stages: the tree's elements become compiler nodes, then the language object turns
// the nodes into text. Either stage can fail, and both put "Compile error: " in front of the
// message.
PyObject* compile_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kCompileTemplate, args, nargs, kwnames));
    // Runs before lang is looked at, so a wrong template object is reported ahead of a bad
    // language name.
    TOLVO_TRY_VOID(for_argument("template", check_instance(a[0], template_class(), "Template")));
    // The compiler consumes its own copy; the caller's tree is not touched.
    tp::Template copy = TOLVO_TRY(for_argument("template", extract_template(a[0])));
    std::optional<std::string_view> lang = TOLVO_TRY(for_argument("lang", extract_optional_str(a[1])));
    tp::ExpressionLanguageCode code = TOLVO_TRY(parse_lang_name(lang));
    std::shared_ptr<const tp::ExpressionLanguage> language = tp::make_expression_language(code);
    // Moves the elements out of the local copy, which must not be read after this.
    auto nodes = tp::compile_template_nodes(std::move(copy.elements));
    if (!nodes) {
      // Only the Syntax kind becomes SyntaxError; other kinds become ValueError.
      PyObject* type = nodes.error().kind == tp::TemplateCompileError::Kind::Syntax ? PyExc_SyntaxError
                                                                                     : PyExc_ValueError;
      return fail(type, "Compile error: " + nodes.error().message);
    }
    // Consumes the nodes. A failure at this stage has no kind to choose by, so it is raised as
    // ValueError.
    auto text = language->generate_code(std::move(*nodes));
    if (!text) return fail_value_error("Compile error: " + text.error());
    return to_py(*text);
  });
}

namespace sa = tolvo::script_analysis;

// Returns (ok, free identifiers). An unknown mode raises ValueError, but an analysis that did not
// succeed is reported through ok, so callers have to test the first item.
PyObject* analyze_browser_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kAnalyzeBrowserSource, args, nargs, kwnames));
    std::string_view input = TOLVO_TRY(for_argument("input", extract_str(a[0])));
    std::string_view mode_name = TOLVO_TRY(for_argument("mode", extract_str(a[1])));
    std::optional<sa::BrowserSourceMode> mode = sa::browser_source_mode(mode_name);
    // Checked before the analysis because *mode below requires a value.
    if (!mode) {
      std::string message = "unknown browser analysis mode: ";
      vesk::append_bounded_debug_quoted(message, mode_name);
      return fail_value_error(std::move(message));
    }
    sa::BrowserSourceAnalysis analysis = sa::analyze_browser_source(input, *mode);
    std::vector<PyRef> items;
    items.push_back(TOLVO_TRY(to_py_bool(analysis.ok)));
    items.push_back(TOLVO_TRY(build_free_identifier_list(std::move(analysis.free_identifiers))));
    return make_tuple(std::move(items));
  });
}

// Runs the same analysis as analyze_component_source but returns just the scope-write list,
// without the ok flag; a caller that needs the flag has to use the other entry.
PyObject* analyze_component_scope_writes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kAnalyzeComponentScopeWrites, args, nargs, kwnames));
    std::string_view input = TOLVO_TRY(for_argument("input", extract_str(a[0])));
    sa::ComponentScriptAnalysis analysis = sa::analyze_component_script(input);
    return build_scope_write_list(std::move(analysis.scope_writes));
  });
}

// Returns (ok, free identifiers, source facts, scope writes), with the flag as data rather than an
// exception. The facts are converted first but placed third, so the order of the pushes below, not
// of the conversions, fixes the tuple.
PyObject* analyze_component_source(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kAnalyzeComponentSource, args, nargs, kwnames));
    std::string_view input = TOLVO_TRY(for_argument("input", extract_str(a[0])));
    sa::ComponentScriptAnalysis analysis = sa::analyze_component_script(input);
    std::vector<PyRef> facts;
    facts.reserve(analysis.source_facts.size());
    // A failing conversion returns from the lambda at once, and the vector then releases the
    // tuples already built.
    for (const sa::SourceFact& fact : analysis.source_facts) facts.push_back(TOLVO_TRY(build_source_fact_tuple(fact)));
    std::vector<PyRef> items;
    items.push_back(TOLVO_TRY(to_py_bool(analysis.ok)));
    items.push_back(TOLVO_TRY(build_free_identifier_list(std::move(analysis.free_identifiers))));
    items.push_back(TOLVO_TRY(make_list(std::move(facts))));
    items.push_back(TOLVO_TRY(build_scope_write_list(std::move(analysis.scope_writes))));
    return make_tuple(std::move(items));
  });
}

// The line before "--" is what CPython exposes as the signature. Its names and defaults repeat
// kParseTemplateParams by hand, so a changed parameter needs an edit in both places.
constexpr const char kParseTemplateDoc[] =
    "parse_template(input, lang=None, user_rules=None)\n--\n\n"
    "Parse a Tolvo template string into a Template AST.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- input (str): The template string to parse.\n"
    "- lang (str, optional): Expression language. One of \"python\" (default),\n"
    "  \"js\", \"php\", \"go\", \"rust\".\n"
    "- user_rules (dict[str, TagRules], optional): Custom validation rules\n"
    "  keyed by tag name.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- Template: The parsed AST.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- SyntaxError: If the template has invalid syntax.\n"
    "- ValueError: If an unknown language is specified or a semantic error occurs.";

constexpr const char kCompileTemplateDoc[] =
    "compile_template(template, lang=None)\n--\n\n"
    "Compile a parsed Template AST into host-language source code.\n"
    "\n"
    "For Python (the default), the output is a `generate_template()` function\n"
    "that returns a list of runtime node objects.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- template (Template): The parsed AST from `parse_template`.\n"
    "- lang (str, optional): Target language. One of \"python\" (default),\n"
    "  \"js\", \"php\", \"go\", \"rust\".\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- str: The generated source code.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- ValueError: If compilation fails or an unknown language is specified.";

constexpr const char kAnalyzeBrowserSourceDoc[] =
    "analyze_browser_source(input, mode)\n--\n\n"
    "Parse one Alpine expression/statement and return exact free identifier ranges.";

constexpr const char kAnalyzeComponentScopeWritesDoc[] =
    "analyze_component_scope_writes(input)\n--\n\n"
    "Return direct synchronous `$component` scope writes and their source ranges.";

constexpr const char kAnalyzeComponentSourceDoc[] =
    "analyze_component_source(input)\n--\n\n"
    "Return detached source facts for runtime `$component` initializers.";

// Entries that take arguments are fastcall functions with keywords, which as_pycfunction adapts to
// the table's pointer type. The flags have to match that calling convention, or the interpreter
// would call them with the wrong arguments.
PyMethodDef functions[] = {
    {"parse_template", as_pycfunction(parse_template), METH_FASTCALL | METH_KEYWORDS, kParseTemplateDoc},
    {"compile_template", as_pycfunction(compile_template), METH_FASTCALL | METH_KEYWORDS, kCompileTemplateDoc},
    {"analyze_browser_source", as_pycfunction(analyze_browser_source), METH_FASTCALL | METH_KEYWORDS,
     kAnalyzeBrowserSourceDoc},
    {"analyze_component_scope_writes", as_pycfunction(analyze_component_scope_writes), METH_FASTCALL | METH_KEYWORDS,
     kAnalyzeComponentScopeWritesDoc},
    {"analyze_component_source", as_pycfunction(analyze_component_source), METH_FASTCALL | METH_KEYWORDS,
     kAnalyzeComponentSourceDoc},
};

}  // namespace

// The span's length comes from the array, so a new entry needs no separate count or terminator.
std::span<PyMethodDef> template_parser_functions() { return functions; }

}  // namespace tolvo::py
