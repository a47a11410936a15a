// The cells of a notebook, and the test that picks the cells holding plain
// Python code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk_notebook/json_value.h"

namespace vesk {

/// The metadata of a cell: the cell's language as a notebook editor
/// recorded it, and every entry of the file's metadata object.
struct CellMetadata {
  /// The cell's language identifier (the string at `vscode` → `languageId`),
  /// when the cell names one. The `vscode` entry stays in `entries` too.
  std::optional<std::string> language;
  /// Every metadata entry as the file holds it.
  JsonObject entries;

  friend bool operator==(const CellMetadata&, const CellMetadata&) = default;
};

/// A cell's text: one string, or the list of its lines as stored (each
/// normally ending with its "\n").
using CellSource = std::variant<std::string, std::vector<std::string>>;

struct CodeCell {
  std::optional<int64_t> execution_count;
  std::optional<std::string> id;
  CellMetadata metadata;
  std::vector<JsonValue> outputs;
  CellSource source;

  friend bool operator==(const CodeCell&, const CodeCell&) = default;
};

struct MarkdownCell {
  std::optional<std::string> id;
  CellMetadata metadata;
  CellSource source;
  /// The file's `attachments` object, when present.
  std::optional<JsonValue> attachments;

  friend bool operator==(const MarkdownCell&, const MarkdownCell&) = default;
};

struct RawCell {
  std::optional<std::string> id;
  CellMetadata metadata;
  CellSource source;
  /// The file's `attachments` object, when present.
  std::optional<JsonValue> attachments;

  friend bool operator==(const RawCell&, const RawCell&) = default;
};

/// One cell: Code (index 0), Markdown (1) or Raw (2).
using NotebookCell = std::variant<CodeCell, MarkdownCell, RawCell>;

/// The cell's identifier, when it has one.
const std::optional<std::string>& cell_id(const NotebookCell& cell);
std::optional<std::string>& cell_id(NotebookCell& cell);
/// The cell's source.
const CellSource& cell_source(const NotebookCell& cell);

/// Whether `line` is a cell-magic line: its first word (split at Unicode
/// White_Space) is at least two bytes long, starts with "%%" and is none of
/// the cell magics whose body is Python (%%capture, %%debug, %%ipytest,
/// %%prun, %%pypy, %%python, %%python3, %%time, %%timeit).
bool is_cell_magic_line(std::string_view line);

/// Whether `cell` holds plain Python code: a Code cell with no language or
/// the language "python", not starting with an automagic command (a name
/// such as `cd` or `pip` not followed by an assignment operator) and with no
/// cell-magic line. The source is read in place; nothing is copied.
bool is_valid_code_cell(const NotebookCell& cell);

}  // namespace vesk
