// Fuzz target of the notebook reader: any bytes give a document or a read
// error; a document equals itself and its rebuilt copy, and its derived
// fields agree with its cells.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "vesk_notebook/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vesk::fuzzing::require;
  auto doc = vesk::read_notebook_json(vesk::fuzzing::as_text(data, size));
  if (!doc) {
    require(!doc.error().message().empty());
    return 0;
  }
  require(*doc == *doc);
  const vesk::NotebookDocument rebuilt =
      vesk::build_notebook(doc->cells, doc->metadata, doc->nbformat, doc->nbformat_minor, doc->reader_flag);
  require(rebuilt == *doc);
  require(rebuilt.joined_source == doc->joined_source && rebuilt.cell_boundaries == doc->cell_boundaries);
  size_t next = 0;
  for (size_t i = 0; i < doc->cells.size(); ++i) {
    const bool valid = vesk::is_valid_code_cell(doc->cells[i]);
    const bool listed = next < doc->code_cell_indices.size() && doc->code_cell_indices[next] == i;
    require(valid == listed);
    next += listed;
  }
  require(next == doc->code_cell_indices.size());
  require(!doc->cell_boundaries.empty() && doc->cell_boundaries.front() == 0);
  for (size_t i = 1; i < doc->cell_boundaries.size(); ++i) {
    require(doc->cell_boundaries[i] > doc->cell_boundaries[i - 1]);
    require(doc->joined_source[doc->cell_boundaries[i] - 1] == '\n');
  }
  if (!doc->code_cell_indices.empty()) require(doc->cell_boundaries.back() == doc->joined_source.size());
  return 0;
}
