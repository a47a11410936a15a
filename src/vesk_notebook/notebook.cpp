// Building notebook documents: code-cell selection, cell identifiers, the
// joined source and its cell boundaries.
#include "vesk_notebook/notebook.h"

#include <limits>
#include <unordered_set>

#include "vesk_support/hex_digit.h"
#include "vesk_support/stop.h"

namespace vesk {

// "tolvo notebook cell identifiers!"
const std::array<uint8_t, 32> kCellIdKey = {'t', 'o', 'l', 'v', 'o', ' ', 'n', 'o', 't', 'e', 'b',
                                            'o', 'o', 'k', ' ', 'c', 'e', 'l', 'l', ' ', 'i', 'd',
                                            'e', 'n', 't', 'i', 'f', 'i', 'e', 'r', 's', '!'};

// Key and round count are fixed, so each new generator restarts the same stream and its nth
// identifier is the same every time.
CellIdGenerator::CellIdGenerator() : rng_(kCellIdKey, 12) {}

std::string CellIdGenerator::next() {
  std::array<uint8_t, 16> bytes;
  rng_.fill(bytes);
  // Each mask keeps the random low bits and sets the fixed high ones: 0xAB in byte 6 becomes 0x4B,
  // and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10
  std::string out(32, '0');
  hex_digits_of(bytes.data(), bytes.size(), out.data());
  return out;
}

void push_cell_boundary(std::vector<TextSize>& boundaries, size_t offset) {
  // The range is checked before the cast below, which could otherwise truncate. Equal neighbouring
  // offsets are allowed; only a decrease stops.
  if (offset > std::numeric_limits<TextSize>::max()) stop("notebook source should fit in a 32-bit offset");
  if (!boundaries.empty() && offset < boundaries.back()) stop("Offsets must be pushed in sorted order");
  boundaries.push_back(static_cast<TextSize>(offset));
}

namespace {

void give_cell_ids(std::vector<NotebookCell>& cells) {
  std::unordered_set<std::string> taken;
  bool missing = false;
  // Existing identifiers are gathered in a full pass first, so a fresh one cannot clash with that
  // of a later cell. Duplicates already among the cells stay as they are.
  for (const NotebookCell& cell : cells) {
    if (const auto& id = cell_id(cell)) taken.insert(*id);
    else missing = true;
  }
  if (!missing) return;
  CellIdGenerator generator;
  for (NotebookCell& cell : cells) {
    std::optional<std::string>& id = cell_id(cell);
    if (id) continue;
    // The insert both tests and reserves the identifier, so cells filled later in this loop cannot
    // receive it again.
    std::string fresh = generator.next();
    while (!taken.insert(fresh).second) fresh = generator.next();
    id = std::move(fresh);
  }
}

// Must count exactly the bytes append_source writes, since build_notebook checks and reserves the
// joined size from this sum.
size_t source_length(const CellSource& source) {
  if (const auto* text = std::get_if<std::string>(&source)) return text->size();
  size_t n = 0;
  for (const std::string& line : std::get<std::vector<std::string>>(source)) n += line.size();
  return n;
}

void append_source(const CellSource& source, std::string& out) {
  if (const auto* text = std::get_if<std::string>(&source)) {
    out += *text;
    return;
  }
  for (const std::string& line : std::get<std::vector<std::string>>(source)) out += line;
}

}  // namespace

NotebookDocument build_notebook(std::vector<NotebookCell> cells, NotebookMetadata metadata, int64_t nbformat,
                                int64_t nbformat_minor, bool reader_flag) {
  NotebookDocument doc;
  doc.metadata = std::move(metadata);
  doc.nbformat = nbformat;
  doc.nbformat_minor = nbformat_minor;
  doc.reader_flag = reader_flag;

  size_t total = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!is_valid_code_cell(cells[i])) continue;
    if (i > std::numeric_limits<uint32_t>::max()) stop("notebook cell index should fit in 32 bits");
    doc.code_cell_indices.push_back(static_cast<uint32_t>(i));
    // The extra 1 is the line feed added after each cell. Sources "a=1" and "b" give a total of 6,
    // the text "a=1\nb\n" and the boundaries 0, 4, 6.
    total += source_length(cell_source(cells[i])) + 1;
  }
  // Formats before 4.5 have no cell identifiers.
  if (nbformat == 4 && nbformat_minor >= 5) give_cell_ids(cells);

  doc.cell_boundaries.reserve(doc.code_cell_indices.size() + 1);
  push_cell_boundary(doc.cell_boundaries, 0);
  if (doc.code_cell_indices.empty()) {
    doc.joined_source = "\n";
  } else {
    // Checking the exact total here stops an oversized notebook before any text is joined.
    if (total > std::numeric_limits<TextSize>::max()) stop("notebook source should fit in a 32-bit offset");
    doc.joined_source.reserve(total);
    for (uint32_t index : doc.code_cell_indices) {
      append_source(cell_source(cells[index]), doc.joined_source);
      doc.joined_source += '\n';
      push_cell_boundary(doc.cell_boundaries, doc.joined_source.size());
    }
  }
  // The cells are moved last because the loop above still reads their sources by index.
  doc.cells = std::move(cells);
  return doc;
}

// Going through build_notebook at format 4.5 gives the cell the generator's first identifier, so
// two empty notebooks compare equal.
NotebookDocument empty_notebook() {
  std::vector<NotebookCell> cells;
  cells.emplace_back(CodeCell{.execution_count = std::nullopt,
                              .id = std::nullopt,
                              .metadata = {},
                              .outputs = {},
                              .source = std::string()});
  return build_notebook(std::move(cells), NotebookMetadata{}, 4, 5, false);
}

bool operator==(const NotebookDocument& a, const NotebookDocument& b) {
  // The joined text, boundaries and code-cell indices follow from the cells, so comparing them
  // would add nothing.
  return a.reader_flag == b.reader_flag && a.nbformat == b.nbformat && a.nbformat_minor == b.nbformat_minor &&
         a.metadata == b.metadata && a.cells == b.cells;
}

}  // namespace vesk
