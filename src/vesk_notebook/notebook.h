// NotebookDocument: a notebook's cells and metadata as the file holds them,
// plus the Python text joined from its plain code cells and where each of
// those cells starts in it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk_notebook/cell.h"
#include "vesk_notebook/chacha.h"
#include "vesk_notebook/json_value.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// The notebook-level metadata: the fields the format 4 schema names, each
/// kept when the file has it, and every other entry.
struct NotebookMetadata {
  std::optional<JsonValue> kernelspec;
  std::optional<JsonValue> language_info;
  std::optional<JsonValue> orig_nbformat;
  std::optional<std::string> title;
  std::optional<JsonValue> authors;
  /// Every entry but the five above.
  JsonObject entries;

  friend bool operator==(const NotebookMetadata&, const NotebookMetadata&) = default;
};

/// A notebook document. Made only by `build_notebook` (or `empty_notebook`),
/// which derives the last fields from the cells; afterwards it is immutable.
struct NotebookDocument {
  std::vector<NotebookCell> cells;
  NotebookMetadata metadata;
  int64_t nbformat = 4;
  int64_t nbformat_minor = 5;

  // Derived by build_notebook.
  /// The sources of the cells of `code_cell_indices`, each followed by "\n";
  /// "\n" alone when there is none.
  std::string joined_source;
  /// Where each code cell starts in `joined_source`, then the text's end;
  /// [0] when there is no code cell. Never decreasing.
  std::vector<TextSize> cell_boundaries;
  /// The index in `cells` of every cell that passed `is_valid_code_cell`.
  std::vector<uint32_t> code_cell_indices;

  /// Whether the file's text ended with a line feed (the reader records it);
  /// false for the empty notebook. Part of equality.
  bool reader_flag = false;
  /// A lookup from code cells to their cells left for the database's later
  /// queries; `build_notebook` leaves it empty and nothing here reads it.
  std::optional<std::vector<uint32_t>> cell_index;

  /// Equal when the stored notebook is: `reader_flag`, `nbformat`,
  /// `nbformat_minor`, `metadata` and `cells`. The derived fields are not
  /// compared.
  friend bool operator==(const NotebookDocument& a, const NotebookDocument& b);
};

/// The fixed key of the cell identifier generator.
extern const std::array<uint8_t, 32> kCellIdKey;

/// Builds a document from the cells and metadata a reader found:
/// selects the plain code cells, gives every cell of a format 4.5 or later
/// notebook that has no identifier a fresh one (version-4 UUIDs as 32
/// lowercase hex digits, drawn from ChaCha12 under `kCellIdKey`, afresh for
/// each notebook, so equal notebooks get equal identifiers), and joins the
/// code cells' sources. Stops when a cell index or offset passes 32 bits.
NotebookDocument build_notebook(std::vector<NotebookCell> cells, NotebookMetadata metadata, int64_t nbformat,
                                int64_t nbformat_minor, bool reader_flag);

/// The document that stands for a notebook that cannot be read: one empty
/// code cell, format 4.5, `reader_flag` false.
NotebookDocument empty_notebook();

/// Appends `offset` to `boundaries`. Stops with "Offsets must be pushed in
/// sorted order" when it is below the last one, and when it passes 32 bits.
void push_cell_boundary(std::vector<TextSize>& boundaries, size_t offset);

/// The generator of cell identifiers as `build_notebook` uses it.
class CellIdGenerator {
 public:
  CellIdGenerator();
  /// The next identifier: 16 bytes of the stream made a version-4 UUID and
  /// written as 32 lowercase hexadecimal digits.
  std::string next();

 private:
  ChaChaRng rng_;
};

}  // namespace vesk
