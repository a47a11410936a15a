// The ParseDiagnostic class: what a failed template parse reports to Python.
#include "tolvo_core_py/tree_class.h"

namespace tolvo::py {
namespace {

using Diagnostic = tp::ParseDiagnostic;

// The message is not printed.
void write_diagnostic_repr(std::string& out, const Diagnostic& d) {
  using tp::DebugField;
  // The fields appear in the order listed here, written like a constructor call although the class
  // cannot be constructed from Python.
  tp::write_record(out, "ParseDiagnostic", tp::RecordLayout::Call,
                   std::tuple(DebugField{"code", d.code}, DebugField{"start_index", d.start_index},
                              DebugField{"end_index", d.end_index}, DebugField{"start_line", d.start_line},
                              DebugField{"start_column", d.start_column}, DebugField{"end_line", d.end_line},
                              DebugField{"end_column", d.end_column}));
}

// The null setters make the attributes read-only, and the all-null last entry ends the table for
// CPython. The two index attributes count UTF-8 bytes, not str positions: in `é<` the `<` has byte
// offset 2 but str index 1. Since the end is exclusive, a range over just that `<` is 2 to 3.
PyGetSetDef diagnostic_getset[] = {
    {"code", get_field<Diagnostic, &Diagnostic::code>, nullptr, "Stable identifier for the broad failure category.",
     nullptr},
    {"message", get_field<Diagnostic, &Diagnostic::message>, nullptr,
     "The same rendered text carried by the Python exception.", nullptr},
    {"start_index", get_field<Diagnostic, &Diagnostic::start_index>, nullptr,
     "Inclusive UTF-8 byte offset, when the parser has a source position.", nullptr},
    {"end_index", get_field<Diagnostic, &Diagnostic::end_index>, nullptr,
     "Exclusive UTF-8 byte offset, when the parser has a source position.", nullptr},
    {"start_line", get_field<Diagnostic, &Diagnostic::start_line>, nullptr,
     "1-based start line, when the parser has a source position.", nullptr},
    {"start_column", get_field<Diagnostic, &Diagnostic::start_column>, nullptr,
     "1-based start column, when the parser has a source position.", nullptr},
    {"end_line", get_field<Diagnostic, &Diagnostic::end_line>, nullptr,
     "1-based end line, when the parser has a source position.", nullptr},
    {"end_column", get_field<Diagnostic, &Diagnostic::end_column>, nullptr,
     "1-based end column, when the parser has a source position.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// No constructor: objects come only from wrap_parse_diagnostic. Compared and
// hashed by identity.
PyTypeObject* parse_diagnostic_class() {
  // The class object is created by the first call and kept in a function-local static, so later
  // calls return the same type and type checks against it stay valid. No `.ctor` is given, which
  // is what leaves Python code without a way to build one.
  static PyTypeObject* cell = create_tree_class<Diagnostic>({
      .name = "ParseDiagnostic",
      .doc = "Machine-readable details for one template parse failure.\n\n"
             "Carried as `diagnostic` by the SyntaxError or ValueError of a failed\n"
             "`parse_template`, and by a TemplateFormatError caused by a parse failure.\n"
             "The six position attributes are all set for a syntax error and all None\n"
             "for a semantic error.",
      .getset = diagnostic_getset,
      .repr = &repr_slot<Diagnostic, write_diagnostic_repr>,
  });
  return cell;
}

// The record is taken by value and moved into the new object, so the diagnostic does not depend on
// the lifetime of the parse that produced it. Asking for the class here also creates it when no
// earlier call has done so.
PyResult<PyRef> wrap_parse_diagnostic(Diagnostic record) {
  return make_frozen_object(parse_diagnostic_class(), std::move(record));
}

}  // namespace tolvo::py
