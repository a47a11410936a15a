// Reading a notebook file's text (Jupyter notebook format 4, stored as JSON)
// into a NotebookDocument: the reader every host of the source database
// shares.
#pragma once

#include <expected>
#include <string_view>

#include "vesk_notebook/notebook.h"
#include "vesk_notebook/read_error.h"

namespace vesk {

/// Reads the text of a notebook file. In order:
///   - text that is not strict JSON (invalid UTF-8 included) → NotJson, with
///     the line and byte column where the error was found;
///   - an `nbformat` that is an integer other than 4 → WrongFormat with it,
///     before any other check (a format 3 file with `worksheets` says so);
///   - any field that the format 4 schema (its 4.5 revision) refuses, among
///     every field the document holds (notebook metadata, cells, cell
///     metadata, sources, outputs, attachments) → SchemaMismatch naming the
///     field and what was expected. Cell identifiers are required from
///     format 4.5 on and allowed before it.
/// The document records in `reader_flag` whether the text ends with a line
/// feed, and is built with `build_notebook`. Never stops, whatever the text.
std::expected<NotebookDocument, NotebookReadError> read_notebook_json(std::string_view text);

}  // namespace vesk
