// Formatting a whole module and printing the result.
#include "vesk_python_formatter/statement/module.h"

#include "vesk_formatter/document_storage.h"
#include "vesk_formatter/propagate_expand.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/statement/expression_module.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/suite.h"
#include "vesk_python_trivia/whitespace.h"

namespace vesk {

// Turns a parsed module into a list of format elements and then into text. The source function
// picks the rule for the root, collects what it writes in a buffer and hands the elements on
// together with their context. The print function needs that pair whole, because it reads the
// source and the printer options from the context before giving the element storage back for
// reuse.
FormatResult format_module_body(PyFormatter& f, const ModModule& module) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(module));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  write_source_position(f, module.range.start());
  if (!module.body.empty()) {
    TOLVO_TRY_VOID(format_suite(f, module.body.span(), BodyKind::ModuleBody));
    f.write_element(FormatElement::line(LineMode::Hard));
  } else if (own.leading.empty() && lines_after(module.range.start(), f.context().source) != 0) {
    // With no statements and no leading comments, line breaks in the source still leave one empty
    // line element; a source of zero length writes nothing here.
    f.write_element(FormatElement::line(LineMode::Empty));
  }
  write_source_position(f, module.range.end());
  return format_trailing_comments(f, own.trailing);
}

std::expected<FormattedDocument, FormatError> format_module_source(PythonFormatContext context, const PyMod& root) {
  PyFormatState state(std::move(context));
  PyElementBuffer buffer(state, take_document_storage(state.context.source.size() / 2));
  PyFormatter f(buffer);
  FormatResult result;
  if (const auto* expression = root.get_if<ModExpression>()) {
    result = format_expression_module(f, *expression);
  } else {
    result = format_module_body(f, *root.get_if<ModModule>());
  }
  if (!result) {
    // The buffer, the elements and the state (with its comments reference)
    // are released on the way out.
    return std::unexpected(std::move(result.error()));
  }
  // The elements are taken before the context is moved out of the state; the braces evaluate left
  // to right.
  FormattedDocument formatted{buffer.take_elements(), std::move(state.context)};
  propagate_expand(formatted.document);
  return formatted;
}

std::expected<std::string, PrintError> print_formatted_document(FormattedDocument&& formatted) {
  const PythonFormatContext& context = formatted.context;
  auto printed =
      print_document(formatted.document, context.source, context.options.printer_options(), context.source.size());
  recycle_document_storage(std::move(formatted.document));
  // Takes over the context, so its comments reference ends with this call and not with the
  // caller's object.
  FormattedDocument released = std::move(formatted);
  if (!printed) return std::unexpected(std::move(printed.error()));
  return std::move(printed->code);
}

}  // namespace vesk
