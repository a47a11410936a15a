// The entry of Python formatting: a parsed module (or expression) into a
// document, and the hand-over of the document to the printer.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "vesk_formatter/printer/printer.h"
#include "vesk_python_formatter/context.h"

namespace vesk {

/// A module of statements: its comments, its suite and one final line break.
FormatResult format_module_body(PyFormatter& f, const ModModule& module);

/// A formatted document and the context it was formatted under (which still
/// holds its reference to the comments).
struct FormattedDocument {
  std::vector<FormatElement> document;
  PythonFormatContext context;
};

/// Formats `root` under `context` (taken by value with its comments
/// reference): the module rule for a module, the expression rule for an
/// expression. On failure nothing of the document is kept, the comments
/// reference is released and the rule's error is returned unchanged.
std::expected<FormattedDocument, FormatError> format_module_source(PythonFormatContext context, const PyMod& root);

/// Prints `formatted` with the printer options of its context (output room:
/// the source length) and releases the document and the comments.
std::expected<std::string, PrintError> print_formatted_document(FormattedDocument&& formatted);

}  // namespace vesk
