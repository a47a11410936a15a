// _tolvo_test_hooks: entry points that stop on purpose, for the boundary
// tests, and native builders of objects that Python cannot build cheaply.
#include <cstring>

#include "catalog_hooks.h"
#include "fluent_hooks.h"
#include "formatter_hooks.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/catalog_compiler.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_core_py/template_format_error.h"
#include "graph_hooks.h"
#include "link_unit_hooks.h"
#include "thread_exit_hooks.h"
#include "tolvo_i18n/compiler/browser_parser_artifact.h"
#include "tolvo_i18n/compiler/check_canonical_locale.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_json/reader.h"
#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::py {
namespace {

// Defines the Python extension module whose functions drive single pieces of the native code for
// tests. A call comes in through the methods table, has its arguments read against a Signature,
// runs one native operation and hands back a Python object or an error, all inside guarded, which
// every entry here enters first. Entries that take a class build objects for a class made
// elsewhere, so they check its name and size before they fill in a record. The JSON entries fill
// local records through reader callbacks and use them only once the whole text has been accepted.
// The table also lists the entries of the sibling hook files, and the module's init function
// publishes it.
constexpr const char* kMessageParam[] = {"message"};
constexpr Signature kStop{"stop", nullptr, kMessageParam, 0, 1, {}};

// stop(message): ends the call with an internal stop carrying `message`.
PyObject* stop(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kStop, args, nargs, kwnames));
    std::string_view message = TOLVO_TRY(for_argument("message", extract_str(a[0])));
    // No return follows because stop does not come back; the call ends inside guarded.
    vesk::stop(message);
  });
}

// An object whose record stops while it is released.
// Only the instance that ends up inside the object is armed.
struct StopsOnRelease {
  StopsOnRelease() = default;
  // Moving passes the arming on: an armed temporary moved into an object leaves the object armed
  // and the temporary disarmed, so the temporary dies quietly. Because a move constructor is
  // declared, the type cannot be copied, and no second armed instance can arise that way.
  StopsOnRelease(StopsOnRelease&& other) noexcept : armed(std::exchange(other.armed, false)) {}
  // Destructors are noexcept by default, and an exception leaving one would end the process.
  // noexcept(false) lets a stop that unwinds get out to the code that released the object.
  ~StopsOnRelease() noexcept(false) {
    if (armed) vesk::stop("stopped while releasing");
  }
  bool armed = true;
};

PyTypeObject* stops_on_release_class() {
  // The class is made on the first call and kept for the life of the process; the static's
  // initialiser runs once even when several threads arrive together.
  static PyTypeObject* cell = [] {
    // Deallocation is the one slot set, as it is the path on which the record's destructor has to
    // run.
    PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<StopsOnRelease>)}};
    return create_class({"StopsOnRelease", nullptr, sizeof(Object<StopsOnRelease>), false, false, slots, nullptr});
  }();
  return cell;
}

// stops_on_release(): an object whose deallocation stops.
PyObject* stops_on_release(PyObject*, PyObject*) {
  // Creating the object does not stop. The stop comes when the last reference is dropped, which is
  // normally after this guarded call has returned.
  return guarded([&]() -> PyResult<PyRef> { return make_object(stops_on_release_class(), StopsOnRelease{}); });
}

namespace tp = tolvo::template_parser;

// The class object `cls` when it is the class `name` holding records of
// `size` bytes in its layout; a TypeError otherwise.
PyResult<PyTypeObject*> expect_class(PyObject* cls, const char* name, size_t size) {
  // This check must come before the cast, as tp_name and tp_basicsize exist only on type objects.
  if (!PyType_Check(cls)) return fail_type_error("expected a class");
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  // tp_name may carry a module prefix. For "template_parser.Template" the part after the last dot,
  // "Template", is compared; a name without a dot is compared whole.
  const char* dot = std::strrchr(type->tp_name, '.');
  // The name alone is not enough: the caller will write a record of its own layout into an
  // instance of this class, so the instance size must match as well. A class of the same name but
  // another size is refused.
  if (std::strcmp(dot != nullptr ? dot + 1 : type->tp_name, name) != 0 ||
      type->tp_basicsize != static_cast<Py_ssize_t>(size)) {
    return fail_type_error(std::string("expected the class ") + name);
  }
  return type;
}

tp::Token token(std::string content, uint64_t start) {
  // The end is start + 1 whatever the length of content, and the last pair is {1, start + 1}. For
  // example, token("</div>", 2) gets 2, 3 and {1, 3}, so these numbers do not measure the text.
  return tp::Token{std::move(content), start, start + 1, {1, start + 1}};
}

constexpr const char* kNestedParams[] = {"cls", "depth"};
constexpr Signature kNested{"nested_template", nullptr, kNestedParams, 0, 2, {}};

// nested_template(cls, depth): a Template (of `cls`, which must be
// template_parser.Template) whose only element is a <div> node with a body,
// `depth` times over, around the text "x". Built in linear time, where the
// constructors, copying their arguments, take quadratic time.
PyObject* nested_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kNested, args, nargs, kwnames));
    // The size is that of Object, the wrapper make_object fills below. The diagnostic entries
    // check against FrozenObject, since they use make_frozen_object; check and maker must stay
    // paired.
    PyTypeObject* type = TOLVO_TRY(expect_class(a[0], "Template", sizeof(Object<tp::Template>)));
    uint64_t depth = TOLVO_TRY(for_argument("depth", extract_u64(a[1])));
    // Elements are moved in: an initializer list would copy each subtree.
    tp::Template t;
    // The innermost content comes first, and the loop wraps it from the inside out. A depth of 0
    // therefore returns a template holding only the text "x".
    t.elements.push_back(tp::TemplateElement{tp::Text{token("x", 0)}});
    // Each turn puts the template so far into the body of a new node: with depth 2, "x" becomes a
    // div around x, then a div around that div. Each turn moves one template, whatever its depth,
    // which keeps the whole build linear.
    for (uint64_t i = 0; i < depth; ++i) {
      tp::HtmlStartTag start{token("<div>", 0), token("div", 1), {}, false, {}};
      tp::HtmlEndTag end{token("</div>", 2), token("div", 3), {}};
      tp::NodeWithBody node{std::move(start), std::move(end), std::move(t), {}, {}, {}, false};
      // t was moved from in the line above and its state is unspecified, so it is given a fresh
      // value before the new node is added as its only element.
      t = tp::Template();
      t.elements.push_back(tp::TemplateElement{tp::Node{std::move(node)}});
    }
    return make_object(type, std::move(t));
  });
}

constexpr const char* kDiagnosticParams[] = {"cls",        "code",         "message",  "start_index",
                                             "end_index",  "start_line",   "start_column", "end_line",
                                             "end_column"};
// The 3 is the number of parameters that must be given: cls, code and message. The six positions
// may be left out and then arrive as null pointers.
constexpr Signature kDiagnostic{"parse_diagnostic", nullptr, kDiagnosticParams, 0, 3, {}};

// parse_diagnostic(cls, code, message, start_index=None, ...): a
// ParseDiagnostic (of `cls`, which must be template_parser.ParseDiagnostic)
// holding the given record, as the parse entry will make them.
PyObject* parse_diagnostic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<9>(kDiagnostic, args, nargs, kwnames));
    PyTypeObject* type =
        TOLVO_TRY(expect_class(a[0], "ParseDiagnostic", sizeof(FrozenObject<tp::ParseDiagnostic>)));
    tp::ParseDiagnostic record;
    record.code = TOLVO_TRY(extract_str(a[1]));
    record.message = TOLVO_TRY(extract_str(a[2]));
    // The order must match kDiagnosticParams from its fourth name on, because the loop pairs entry
    // i with argument 3 + i. For i = 2 that is argument 5, start_line.
    std::optional<uint64_t>* positions[] = {&record.start_index,  &record.end_index, &record.start_line,
                                            &record.start_column, &record.end_line,  &record.end_column};
    for (size_t i = 0; i < 6; ++i) {
      PyObject* value = a[3 + i];
      // An argument left out is null and one given as None is Py_None; both leave the position
      // empty. The null test must come first, before the value is handed to extract_u64.
      if (value != nullptr && value != Py_None) *positions[i] = TOLVO_TRY(extract_u64(value));
    }
    return make_frozen_object(type, std::move(record));
  });
}

constexpr const char* kFormatPassesParams[] = {"source"};
constexpr Signature kFormatPasses{"format_passes", nullptr, kFormatPassesParams, 0, 1, {}};

// format_passes(source): the number of passes the formatter's driver runs on
// `source` (the last one changing nothing); a refusal is a ValueError.
PyObject* format_passes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kFormatPasses, args, nargs, kwnames));
    const std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    auto result = tolvo::template_formatter::run_format_passes(source);
    // Only the message of the failure is passed on, as a plain ValueError.
    // raise_template_format_error is the entry that goes through the package's converter.
    if (!result) return fail_value_error(result.error().message);
    return to_py(result->passes);
  });
}

constexpr Signature kReparseCheck{"reparse_check", nullptr, kFormatPassesParams, 0, 1, {}};

// reparse_check(source): (later parses, bytes they took over, element plans
// found where the plan before placed them, differences) of the formatter's
// driver over `source`, each later parse and plan compared with a parse and
// a plan of its text on their own (check_reparses).
PyObject* reparse_check(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kReparseCheck, args, nargs, kwnames));
    const std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    // The check returns a plain record and not an expected, so this entry has no failure of its
    // own to convert; what went differently is reported in differences.
    const tolvo::template_formatter::ReparseCheck check = tolvo::template_formatter::check_reparses(source);
    std::vector<PyRef> items;
    // The order of the four items is the order the callers unpack them in: parses, reused bytes,
    // moved elements, differences.
    items.push_back(TOLVO_TRY(to_py(check.parses)));
    items.push_back(TOLVO_TRY(to_py(check.reused_bytes)));
    items.push_back(TOLVO_TRY(to_py(check.moved_elements)));
    items.push_back(TOLVO_TRY(to_py(check.differences)));
    return make_tuple(std::move(items));
  });
}

constexpr const char* kFormatErrorParams[] = {"cls", "kind", "text", "start", "end"};
// cls, kind and text are required; start and end may be missing and then arrive as null.
constexpr Signature kRaiseTemplateFormatError{"raise_template_format_error", nullptr, kFormatErrorParams, 0, 3, {}};

// raise_template_format_error(cls, kind, text, start=None, end=None): raises,
// through the package's converter with diagnostics of `cls` (which must be
// template_parser.ParseDiagnostic), a formatter failure: for kind "parse" the
// failure of the template `text`'s parse error (None when it parses), for
// kind "value" that of a semantic parse error with the message `text`, for a
// kind number 0 to 5 a failure of that kind with the message `text` and the
// range (start, end) when both are given.
PyObject* raise_template_format_error_hook(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  namespace tf = tolvo::template_formatter;
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<5>(kRaiseTemplateFormatError, args, nargs, kwnames));
    PyTypeObject* type =
        TOLVO_TRY(expect_class(a[0], "ParseDiagnostic", sizeof(FrozenObject<tp::ParseDiagnostic>)));
    std::string_view text = TOLVO_TRY(for_argument("text", extract_str(a[2])));
    tf::TemplateFormatFailure failure;
    // kind has two forms, and its Python type decides: a str names a way to make the failure from
    // a parse error, anything else must convert to a small number.
    if (PyUnicode_Check(a[1])) {
      std::string_view kind = TOLVO_TRY(extract_str(a[1]));
      if (kind == "parse") {
        auto parsed = tp::parse_template_source(text, tp::ExpressionLanguageCode::Python);
        // A template that parses has no error to convert, so the call returns None instead of
        // raising, and a test can see that its text was in fact valid.
        if (parsed) return none();
        failure = tf::syntax_error_from_parse(parsed.error());
      } else if (kind == "value") {
        // The parse error is made directly from the text, without running the parser, and then
        // takes the same conversion as a real one.
        failure = tf::syntax_error_from_parse(tp::TemplateParseError::value(std::string(text)));
      } else {
        return fail_value_error("unknown failure kind");
      }
    } else {
      uint8_t kind = TOLVO_TRY(for_argument("kind", extract_u8(a[1])));
      // The bound must be tested before the cast below, so that only the values 0 to 5 are ever
      // turned into a TemplateFormatErrorKind.
      if (kind > 5) return fail_value_error("unknown failure kind");
      failure.kind = static_cast<tf::TemplateFormatErrorKind>(kind);
      failure.message = std::string(text);
      // The range is set only when both ends are given. With start alone or end alone the failure
      // keeps its default range and no error is raised.
      if (a[3] != nullptr && a[3] != Py_None && a[4] != nullptr && a[4] != Py_None)
        failure.range = {TOLVO_TRY(extract_u64(a[3])), TOLVO_TRY(extract_u64(a[4]))};
    }
    // The converter is handed a function that makes the diagnostic objects, so they get the class
    // the caller passed and no class that this module would have to know. expect_class has already
    // checked that class for the frozen layout used here.
    return std::unexpected(template_format_error(std::move(failure), [type](tp::ParseDiagnostic record) {
      return make_frozen_object(type, std::move(record));
    }));
  });
}

namespace json = vesk::json;

constexpr const char* kJsonParam[] = {"json"};
constexpr Signature kRaiseI18nError{"raise_i18n_error", nullptr, kJsonParam, 0, 1, {}};

// Reads optional `start`-like members: null or absent is none.
json::Result<void> read_optional_u64(json::Reader& reader, std::optional<uint64_t>& out) {
  // A null leaves out untouched, so it must come in empty, as the members of a fresh I18nError do.
  // An absent member does not lead to a call of this function at all.
  if (TOLVO_TRY(reader.read_null_if_present())) return {};
  out = TOLVO_TRY(reader.read_u64());
  return {};
}

// The string form of the reader above, with the same treatment of null.
json::Result<void> read_optional_string(json::Reader& reader, std::optional<std::string>& out) {
  if (TOLVO_TRY(reader.read_null_if_present())) return {};
  out = TOLVO_TRY(reader.read_string());
  return {};
}

// The callback gets the position of a member in kFields, not its name, so the cases follow the
// order of that table and must be changed together with it. The default case is position 5,
// column. None of the six fields is marked optional, unlike most fields of the error itself.
json::Result<i18n::RelatedLocation> read_related(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"message"}, {"path"}, {"start"}, {"end"}, {"line"}, {"column"}};
  i18n::RelatedLocation location;
  TOLVO_TRY_VOID(json::read_record(reader, {"RelatedLocation", kFields}, [&](size_t index) -> json::Result<void> {
    switch (index) {
      case 0: location.message = TOLVO_TRY(reader.read_string()); break;
      case 1: location.path = TOLVO_TRY(reader.read_string()); break;
      case 2: location.start = TOLVO_TRY(reader.read_u64()); break;
      case 3: location.end = TOLVO_TRY(reader.read_u64()); break;
      case 4: location.line = TOLVO_TRY(reader.read_u64()); break;
      default: location.column = TOLVO_TRY(reader.read_u64()); break;
    }
    return {};
  }));
  return location;
}

// raise_i18n_error(json): raises, through the package's converter, the
// I18nError that `json` describes: an object with `code` and `message` and
// optionally `path`, `start`, `end`, `line`, `column`, `message_id` and
// `related` (a list of objects with the six fields of a related location).
PyObject* raise_i18n_error(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kRaiseI18nError, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("json", extract_str(a[0])));
    // A field marked false may be missing; code and message may not. The positions in this table
    // are the case numbers of the switch below: path is 2, message_id is 7, and related, at 8, is
    // the default case.
    static constexpr json::Field kFields[] = {{"code"},         {"message"},      {"path", false},
                                              {"start", false}, {"end", false},   {"line", false},
                                              {"column", false}, {"message_id", false}, {"related", false}};
    i18n::I18nError error;
    auto read = json::read_whole(text, i18n::kRecordDepthLimit, [&](json::Reader& reader) {
      return json::read_record(reader, {"I18nError", kFields}, [&](size_t index) -> json::Result<void> {
        switch (index) {
          case 0: error.code = TOLVO_TRY(reader.read_string()); return {};
          case 1: error.message = TOLVO_TRY(reader.read_string()); return {};
          case 2: return read_optional_string(reader, error.path);
          case 3: return read_optional_u64(reader, error.start);
          case 4: return read_optional_u64(reader, error.end);
          case 5: return read_optional_u64(reader, error.line);
          case 6: return read_optional_u64(reader, error.column);
          case 7: return read_optional_string(reader, error.message_id);
          default:
            return json::read_sequence(reader, [&]() -> json::Result<void> {
              // Locations are added in the order of the text, and the first one that cannot be
              // read ends the whole reading.
              error.related.push_back(TOLVO_TRY(read_related(reader)));
              return {};
            });
        }
      });
    });
    // A text that does not describe an error is a ValueError with the reader's message, while a
    // described error goes through the converter, so a mistake in a test's JSON does not look like
    // the error it wanted.
    if (!read) return fail_value_error(read.error().message());
    return std::unexpected(i18n_error_to_python(std::move(error)));
  });
}

constexpr const char* kCompilerParam[] = {"compiler"};
constexpr Signature kPoisonCatalogCompiler{"poison_catalog_compiler", nullptr, kCompilerParam, 0, 1, {}};

// poison_catalog_compiler(compiler): takes the compiler's lock and ends in
// an internal stop while holding it. This module has its own copy of the
// class code, so the object is recognised by its type name and read through
// the same record layout.
PyObject* poison_catalog_compiler(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kPoisonCatalogCompiler, args, nargs, kwnames));
    // The whole name has to match here, prefix included. The check stands before the borrow
    // because the borrow reads the object's memory as a CatalogCompilerRecord.
    if (std::string_view(Py_TYPE(a[0])->tp_name) != "builtins.CatalogCompiler") {
      return std::unexpected(cast_error(a[0], "CatalogCompiler"));
    }
    auto compiler = TOLVO_TRY(SharedBorrow<CatalogCompilerRecord>::take(a[0]));
    // The borrow and the lock are locals that are still alive when stop is called below. Ending
    // the lock's scope earlier would make the stop happen with the lock free, and the test would
    // then show nothing about a held lock.
    auto lock = (*compiler)->lock();
    // When the lock cannot be taken, that error is raised and the stop is not reached.
    if (!lock) return std::unexpected(i18n_error_to_python(std::move(lock.error())));
    vesk::stop("poisoned on purpose");
  });
}

constexpr const char* kCheckLocaleParams[] = {"value", "label"};
constexpr Signature kCheckCanonicalLocale{"check_canonical_locale", nullptr, kCheckLocaleParams, 0, 2, {}};

// check_canonical_locale(value, label): None when `value` is a canonical
// locale, else the compiler's locale error raised as I18nCompileError.
PyObject* check_canonical_locale(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kCheckCanonicalLocale, args, nargs, kwnames));
    std::string_view value = TOLVO_TRY(for_argument("value", extract_str(a[0])));
    std::string_view label = TOLVO_TRY(for_argument("label", extract_str(a[1])));
    auto checked = i18n::check_canonical_locale(value, label);
    // The check's own error passes through the converter, so Python sees it in the same form as
    // when a compile raises it. Success carries no value, hence the None.
    if (!checked) return std::unexpected(i18n_error_to_python(std::move(checked.error())));
    return none();
  });
}

// Shared by the two signatures below, which both take a single text.
constexpr const char* kTextParam[] = {"text"};
constexpr Signature kJsonWalk{"json_walk", nullptr, kTextParam, 0, 1, {}};
constexpr Signature kJsonWriteString{"json_write_string", nullptr, kTextParam, 0, 1, {}};

// json_walk(text): reads `text` as one free JSON value (nesting limit of the
// localisation records). Returns (None, strings) where strings holds every
// key and string value in text order, each decoded and written back by the
// canonical writer; or (message, None) when the reader refuses the text.
PyObject* json_walk(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kJsonWalk, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("text", extract_str(a[0])));
    std::vector<std::string> strings;
    // Walks the value with a stack of its own instead of recursion. The outer loop reads one
    // value; the inner loop then finds the place of the next one, closing finished containers on
    // the way. For {"a": [1, "b"]} it records "a", opens the array, skips 1, records "b", then
    // closes the array and the object and returns.
    auto walk = [&](json::Reader& reader) -> json::Result<void> {
      // One entry for each container still open. object decides whether the next step asks for a
      // key or for an element; first starts true and is passed to the reader at each such step.
      struct Open {
        bool object;
        bool first;
      };
      std::vector<Open> open;
      for (;;) {
        const json::ValueKind kind = TOLVO_TRY(reader.peek());
        if (kind == json::ValueKind::kString) {
          std::string written;
          // The decoded text is written out at once, before the reader moves on, so the view it
          // returned is not kept.
          json::write_string(written, TOLVO_TRY(reader.read_string_view()));
          strings.push_back(std::move(written));
        } else if (kind == json::ValueKind::kArray) {
          TOLVO_TRY_VOID(reader.begin_array("a sequence"));
          // Nothing is read from the container yet. The inner loop below asks for its first
          // element, so an empty array is closed again without a special case.
          open.push_back({false, true});
        } else if (kind == json::ValueKind::kObject) {
          TOLVO_TRY_VOID(reader.begin_object("a map"));
          open.push_back({true, true});
        } else {
          // Numbers, booleans and null are passed over and leave no trace in strings.
          TOLVO_TRY_VOID(reader.skip_value());
        }
        // A break means that another value follows and the outer loop must read it. Falling
        // through to the pop means that the container has ended, and the next turn goes on with
        // its parent.
        for (;;) {
          // An empty stack means that the outermost value is complete. For a text that is a lone
          // string or number this is true straight away.
          if (open.empty()) return {};
          Open& top = open.back();
          if (top.object) {
            const auto key = TOLVO_TRY(reader.next_key(top.first));
            // A key is recorded before its value is read, which gives the text order. No key means
            // the object has ended, and control goes on to the pop.
            if (key) {
              std::string written;
              json::write_string(written, *key);
              strings.push_back(std::move(written));
              break;
            }
          } else if (TOLVO_TRY(reader.next_element(top.first))) {
            break;
          }
          // The reference top dies with this pop, so each turn of the loop takes a new one from
          // the stack.
          open.pop_back();
        }
      }
    };
    auto read = json::read_whole(text, i18n::kRecordDepthLimit, walk);
    // A refusal is a normal result here and not an exception, so tests can compare messages
    // directly. Strings gathered before the fault are dropped, and the second item is None.
    if (!read) {
      PyRef message = TOLVO_TRY(to_py(read.error().message()));
      std::vector<PyRef> items;
      items.push_back(std::move(message));
      items.push_back(TOLVO_TRY(none()));
      return make_tuple(std::move(items));
    }
    std::vector<PyRef> items;
    items.push_back(TOLVO_TRY(none()));
    items.push_back(TOLVO_TRY(to_py(strings)));
    return make_tuple(std::move(items));
  });
}

// json_write_string(text): `text` written as a JSON string by the canonical
// writer.
PyObject* json_write_string(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kJsonWriteString, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("text", extract_str(a[0])));
    std::string out;
    json::write_string(out, text);
    // The text comes back with its quotes and escapes, as one complete JSON string.
    return to_py(out);
  });
}

constexpr const char* kSha256Params[] = {"data", "chunk"};
constexpr Signature kSha256{"sha256_hex", nullptr, kSha256Params, 0, 2, {}};

// sha256_hex(data, chunk): the revision text of the bytes `data`, once from
// the one-shot digest and once fed to the incremental hasher in pieces of
// `chunk` bytes; both as a pair.
PyObject* sha256_hex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kSha256, args, nargs, kwnames));
    // The PyBytes macros below do not check their argument, so the type has to be settled first.
    if (!PyBytes_Check(a[0])) return fail_type_error("data must be bytes");
    // The view borrows the buffer of the bytes object, which cannot change and which the caller
    // holds during the call. The length is given explicitly, so zero bytes inside the data count
    // like others.
    const std::string_view data(PyBytes_AS_STRING(a[0]), static_cast<size_t>(PyBytes_GET_SIZE(a[0])));
    const uint64_t chunk = TOLVO_TRY(for_argument("chunk", extract_u64(a[1])));
    // With a chunk of 0 the loop below would never move forward.
    if (chunk == 0) return fail_value_error("chunk must be positive");
    vesk::Sha256 hasher;
    // substr cuts the last piece to what is left: 10 bytes in chunks of 4 are fed as 4, 4 and 2.
    // Empty data gives no update at all, and the hasher is finished as it was created.
    for (size_t pos = 0; pos < data.size(); pos += chunk) hasher.update(data.substr(pos, chunk));
    std::vector<PyRef> items;
    // The one-shot text comes first and the incremental one second. They are not compared here;
    // that is left to the test.
    items.push_back(TOLVO_TRY(to_py(vesk::sha256_hex(data))));
    items.push_back(TOLVO_TRY(to_py(hasher.finish_hex())));
    return make_tuple(std::move(items));
  });
}

constexpr const char* kDataParam[] = {"data"};
constexpr Signature kUtf8Text{"utf8_text", nullptr, kDataParam, 0, 1, {}};

// utf8_text(data): the bytes `data` made a str by the converter that every
// text result goes through.
PyObject* utf8_text(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kUtf8Text, args, nargs, kwnames));
    if (!PyBytes_Check(a[0])) return fail_type_error("data must be bytes");
    // The bytes are passed on without a look at their encoding, so what happens to bytes that are
    // not valid UTF-8 is decided by to_py alone, which is the thing under test.
    return to_py(std::string_view(PyBytes_AS_STRING(a[0]), static_cast<size_t>(PyBytes_GET_SIZE(a[0]))));
  });
}

// Takes its parameter name from the same array as raise_i18n_error, since both read one text
// called json.
constexpr Signature kFormatRegistry{"format_registry", nullptr, kJsonParam, 0, 1, {}};

// format_registry(json): reads `json` as a format registry and validates
// it; returns (canonical text, formats revision). A reader error is a
// ValueError with the reader's message; a validation error is raised
// through the converter.
PyObject* format_registry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kFormatRegistry, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("json", extract_str(a[0])));
    i18n::FormatRegistrySpec registry;
    auto read = json::read_whole(text, i18n::kRecordDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
      // The registry is filled from inside the callback, so it may be used only after read has
      // been checked below.
      registry = TOLVO_TRY(i18n::read_format_registry(reader));
      return {};
    });
    if (!read) return fail_value_error(read.error().message());
    // The registry is moved into the validation, and the text below is written from the one that
    // comes back. The local registry must not be used after this.
    auto validated = i18n::validate_format_profiles(std::move(registry));
    if (!validated) return std::unexpected(i18n_error_to_python(std::move(validated.error())));
    std::string canonical;
    i18n::write_format_profiles(validated->registry, canonical);
    std::vector<PyRef> items;
    items.push_back(TOLVO_TRY(to_py(canonical)));
    items.push_back(TOLVO_TRY(to_py(validated->formats_revision)));
    return make_tuple(std::move(items));
  });
}

// Readers of the symbol records as the browser parser tests describe them:
// objects with the members of the artifact.
json::Result<i18n::NumberParseSymbols> read_number_symbols(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"decimal"},     {"digits"},      {"grouping"},      {"minus_prefix"},
                                            {"minus_suffix"}, {"notation"},   {"plus_prefix"},   {"plus_suffix"},
                                            {"primary_group"}, {"secondary_group"}};
  // The position of a name in this list is cast to NumberNotation, so the list must keep the order
  // of the enumerators.
  static constexpr std::string_view kNotations[] = {"decimal", "decimal_or_scientific"};
  i18n::NumberParseSymbols s;
  // Runs parallel to the first eight fields, so that the plain string members share one branch.
  // The nulls at 1 and 5 stand for digits and notation, and positions 8 and 9 lie past the end;
  // all four are handled by branches that come before the lookup.
  std::string* texts[] = {&s.decimal, nullptr, &s.grouping, &s.minus_prefix, &s.minus_suffix, nullptr,
                          &s.plus_prefix, &s.plus_suffix};
  TOLVO_TRY_VOID(json::read_record(reader, {"NumberParseSymbols", kFields}, [&](size_t i) -> json::Result<void> {
    if (i == 1) {
      // The callback ignores the position it is given, so this counter places the digits. The
      // tuple has ten elements, which fill digits 0 to 9 in order.
      size_t next = 0;
      return json::read_tuple(reader, 10, [&](size_t) -> json::Result<void> {
        const std::string_view digit = TOLVO_TRY(reader.read_string_view());
        const vesk::Utf8Char c = vesk::decode_utf8_at(digit, 0, digit.size());
        // A digit must be exactly one code point: the first character has to use up all bytes of
        // the string. A two-byte character on its own passes with length 2 of 2, while "12" is
        // refused with length 1 of 2, and an empty string is refused too.
        if (digit.empty() || c.length != digit.size()) return std::unexpected(reader.error_here("not one character"));
        s.digits[next++] = c.code_point;
        return {};
      });
    }
    if (i == 5) {
      s.notation = static_cast<i18n::NumberNotation>(TOLVO_TRY(json::read_unit_variant(reader, "NumberNotation", kNotations)));
    } else if (i == 8) {
      s.primary_group = TOLVO_TRY(reader.read_u64());
    } else if (i == 9) {
      s.secondary_group = TOLVO_TRY(reader.read_u64());
    } else {
      *texts[i] = TOLVO_TRY(reader.read_string());
    }
    return {};
  }));
  return s;
}

json::Result<i18n::PercentParseSymbols> read_percent_symbols(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"affix"}, {"numbers"}, {"patterns"}};
  static constexpr json::Field kPatternFields[] = {{"negative"}, {"prefix"}, {"suffix"}};
  // As with the notations, the position in this list becomes the enumerator, so the order carries
  // meaning.
  static constexpr std::string_view kAffixes[] = {"required", "omit"};
  i18n::PercentParseSymbols s;
  TOLVO_TRY_VOID(json::read_record(reader, {"PercentParseSymbols", kFields}, [&](size_t i) -> json::Result<void> {
    if (i == 0) {
      s.affix = static_cast<i18n::PercentAffix>(TOLVO_TRY(json::read_unit_variant(reader, "PercentAffix", kAffixes)));
      return {};
    }
    if (i == 1) {
      // The nested record is read by the number reader on the same Reader, so percent profiles
      // follow the same rules for digits and groups.
      s.numbers = TOLVO_TRY(read_number_symbols(reader));
      return {};
    }
    return json::read_sequence(reader, [&]() -> json::Result<void> {
      // A fresh pattern for each element, so nothing carries over from the one before. It is added
      // only after its record has been read in full.
      i18n::PercentPattern pattern;
      TOLVO_TRY_VOID(json::read_record(reader, {"PercentPattern", kPatternFields}, [&](size_t k) -> json::Result<void> {
        // The positions are those of kPatternFields: 0 is negative, 1 is prefix, and what remains,
        // 2, is suffix.
        if (k == 0) {
          pattern.negative = TOLVO_TRY(reader.read_bool());
        } else {
          (k == 1 ? pattern.prefix : pattern.suffix) = TOLVO_TRY(reader.read_string());
        }
        return {};
      }));
      s.patterns.push_back(std::move(pattern));
      return {};
    });
  }));
  return s;
}

constexpr const char* kBrowserParserParams[] = {"locale", "formats_revision", "number_json", "percent_json"};
constexpr Signature kBrowserParser{"browser_parser_artifact", nullptr, kBrowserParserParams, 0, 4, {}};

// browser_parser_artifact(locale, formats_revision, number_json,
// percent_json): the artifact written from symbol records described as
// JSON objects of profile name -> record (the artifact's own shape).
PyObject* browser_parser_artifact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<4>(kBrowserParser, args, nargs, kwnames));
    std::string_view locale = TOLVO_TRY(for_argument("locale", extract_str(a[0])));
    std::string_view revision = TOLVO_TRY(for_argument("formats_revision", extract_str(a[1])));
    std::string_view number_json = TOLVO_TRY(for_argument("number_json", extract_str(a[2])));
    std::string_view percent_json = TOLVO_TRY(for_argument("percent_json", extract_str(a[3])));
    i18n::NumberSymbolsMap number;
    i18n::PercentSymbolsMap percent;
    auto read = json::read_whole(number_json, i18n::kRecordDepthLimit, [&](json::Reader& reader) {
      return json::read_map(reader, [&](std::string&& name) -> json::Result<void> {
        // A name that is already in the map gets the later record in place of the earlier one.
        number.insert_or_assign(std::move(name), TOLVO_TRY(read_number_symbols(reader)));
        return {};
      });
    });
    // The percent text is read only when the number text was accepted. Both use the same result
    // variable, so a failure of the first is kept and one check below covers the two.
    if (read) {
      read = json::read_whole(percent_json, i18n::kRecordDepthLimit, [&](json::Reader& reader) {
        return json::read_map(reader, [&](std::string&& name) -> json::Result<void> {
          percent.insert_or_assign(std::move(name), TOLVO_TRY(read_percent_symbols(reader)));
          return {};
        });
      });
    }
    if (!read) return fail_value_error(read.error().message());
    // The locale and the revision go into the writer just as they were given; this entry does not
    // check them.
    return to_py(i18n::write_browser_parser_artifact(locale, revision, number, percent));
  });
}

// METH_FASTCALL with METH_KEYWORDS matches functions that take args, nargs and kwnames, and
// as_pycfunction makes them fit the table's pointer type; a METH_NOARGS function needs no such
// step. Flags and function signature must agree, because Python calls through the pointer without
// checking. In each text, the part before "--" is what Python shows as the signature. New rows
// must go above the null row, which ends the table.
PyMethodDef methods[] = {
    {"stop", as_pycfunction(stop), METH_FASTCALL | METH_KEYWORDS, "stop(message)\n--\n\nStop the call."},
    {"stops_on_release", stops_on_release, METH_NOARGS, "stops_on_release()\n--\n\nAn object that stops when freed."},
    {"nested_template", as_pycfunction(nested_template), METH_FASTCALL | METH_KEYWORDS,
     "nested_template(cls, depth)\n--\n\nA Template nested `depth` bodies deep."},
    {"parse_diagnostic", as_pycfunction(parse_diagnostic), METH_FASTCALL | METH_KEYWORDS,
     "parse_diagnostic(cls, code, message, start_index=None, end_index=None, start_line=None, start_column=None, "
     "end_line=None, end_column=None)\n--\n\nA ParseDiagnostic holding the given record."},
    {"format_passes", as_pycfunction(format_passes), METH_FASTCALL | METH_KEYWORDS,
     "format_passes(source)\n--\n\nThe passes the formatter's driver runs on `source`."},
    {"reparse_check", as_pycfunction(reparse_check), METH_FASTCALL | METH_KEYWORDS,
     "reparse_check(source)\n--\n\nThe driver's later parses of `source`, the bytes they took over, and how they "
     "differ from full parses."},
    {"raise_template_format_error", as_pycfunction(raise_template_format_error_hook), METH_FASTCALL | METH_KEYWORDS,
     "raise_template_format_error(cls, kind, text, start=None, end=None)\n--\n\n"
     "Raise a template formatter failure through the converter."},
    {"raise_i18n_error", as_pycfunction(raise_i18n_error), METH_FASTCALL | METH_KEYWORDS,
     "raise_i18n_error(json)\n--\n\nRaise the I18nError described by `json` through the converter."},
    {"poison_catalog_compiler", as_pycfunction(poison_catalog_compiler), METH_FASTCALL | METH_KEYWORDS,
     "poison_catalog_compiler(compiler)\n--\n\nStop while holding the compiler's lock."},
    {"check_canonical_locale", as_pycfunction(check_canonical_locale), METH_FASTCALL | METH_KEYWORDS,
     "check_canonical_locale(value, label)\n--\n\nThe compiler's locale check; raises its I18nCompileError."},
    {"json_walk", as_pycfunction(json_walk), METH_FASTCALL | METH_KEYWORDS,
     "json_walk(text)\n--\n\nRead a free JSON value; its strings written back, or the reader's message."},
    {"json_write_string", as_pycfunction(json_write_string), METH_FASTCALL | METH_KEYWORDS,
     "json_write_string(text)\n--\n\nThe text written as a JSON string."},
    {"sha256_hex", as_pycfunction(sha256_hex), METH_FASTCALL | METH_KEYWORDS,
     "sha256_hex(data, chunk)\n--\n\nOne-shot and incremental revision texts of the bytes."},
    {"utf8_text", as_pycfunction(utf8_text), METH_FASTCALL | METH_KEYWORDS,
     "utf8_text(data)\n--\n\nThe bytes made a str as text results are."},
    {"format_registry", as_pycfunction(format_registry), METH_FASTCALL | METH_KEYWORDS,
     "format_registry(json)\n--\n\nRead and validate a format registry: (canonical text, formats revision)."},
    {"browser_parser_artifact", as_pycfunction(browser_parser_artifact), METH_FASTCALL | METH_KEYWORDS,
     "browser_parser_artifact(locale, formats_revision, number_json, percent_json)\n--\n\n"
     "The browser parser artifact written from symbol records."},
    {"compiled_catalog", as_pycfunction(compiled_catalog), METH_FASTCALL | METH_KEYWORDS,
     "compiled_catalog(cls, formats_json=None)\n--\n\nA CompiledCatalog holding a small fixed catalog, with the given "
     "format registry in place of its own."},
    {"load_artifact", as_pycfunction(load_artifact), METH_FASTCALL | METH_KEYWORDS,
     "load_artifact(cls, artifact_json)\n--\n\nA CompiledCatalog loaded from an artifact text."},
    {"fluent_parse_json", as_pycfunction(fluent_parse_json), METH_FASTCALL | METH_KEYWORDS,
     "fluent_parse_json(source, nesting_limit=16)\n--\n\nThe Fluent parse of `source` as JSON."},
    {"parsed_catalog_json", as_pycfunction(parsed_catalog_json), METH_FASTCALL | METH_KEYWORDS,
     "parsed_catalog_json(source)\n--\n\nThe messages and terms of a Fluent source as a parsed catalog."},
    {"message_id_ranges", as_pycfunction(message_id_ranges), METH_FASTCALL | METH_KEYWORDS,
     "message_id_ranges(source)\n--\n\nThe message id ranges of a catalog's intake."},
    {"reread_parsed_catalog_json", as_pycfunction(reread_parsed_catalog_json), METH_FASTCALL | METH_KEYWORDS,
     "reread_parsed_catalog_json(text)\n--\n\nA parsed catalog read and written again."},
    {"link_unit_json", as_pycfunction(link_unit_json), METH_FASTCALL | METH_KEYWORDS,
     "link_unit_json(request_json)\n--\n\nThe link unit of a request's packages and catalogs."},
    {"reread_link_unit_json", as_pycfunction(reread_link_unit_json), METH_FASTCALL | METH_KEYWORDS,
     "reread_link_unit_json(text)\n--\n\nA link unit read and written again."},
    {"public_outputs", as_pycfunction(public_outputs), METH_FASTCALL | METH_KEYWORDS,
     "public_outputs(request_json)\n--\n\nThe public outputs of a request's catalog graph."},
    {"output_contracts", as_pycfunction(output_contracts), METH_FASTCALL | METH_KEYWORDS,
     "output_contracts(request_json)\n--\n\nThe contract of every public output of a request's graph."},
    {"compile_artifact_json", as_pycfunction(compile_artifact_json), METH_FASTCALL | METH_KEYWORDS,
     "compile_artifact_json(compiler, request_json)\n--\n\nThe compiled artifact JSON of a request."},
    {"broken_operator_chain", as_pycfunction(broken_operator_chain), METH_FASTCALL | METH_KEYWORDS,
     "broken_operator_chain(case)\n--\n\nWrite an operator chain that breaks an invariant."},
    {"provider_paths", as_pycfunction(provider_paths), METH_FASTCALL | METH_KEYWORDS,
     "provider_paths(text, width, newline)\n--\n\nThe expression provider's answer by its two paths."},
    {"cfor_paths", as_pycfunction(cfor_paths), METH_FASTCALL | METH_KEYWORDS,
     "cfor_paths(text, width, newline)\n--\n\nA c-for clause's answer by the provider's two paths."},
    {"call_from_thread_exits", as_pycfunction(call_from_thread_exits), METH_FASTCALL | METH_KEYWORDS,
     "call_from_thread_exits(call, threads)\n--\n\nCall `call` from the exit hook of each of `threads` threads, "
     "started one after the other; the number of calls that returned."},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 tells Python that the module keeps its state in globals, such as the class cell above,
// and so has no state per interpreter. The definition and the methods table must outlive the
// module, which their static storage ensures.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_tolvo_test_hooks", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace tolvo::py

// The import looks for PyInit_ followed by the module name. That name begins with an underscore
// itself, hence the two in a row; renaming the module means changing this function and module_def
// together. When creation fails, the null result and the pending exception go to the importer.
extern "C" PyMODINIT_FUNC PyInit__tolvo_test_hooks() { return PyModule_Create(&tolvo::py::module_def); }
