// The parsed_module query: parse mode from the path, whole-text and per-cell
// parsing, and the numbering of the result.
#include "vesk_db/parsed.h"

#include "vesk_db/database.h"
#include "vesk_db/path_components.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk::db {
namespace {

// Turns a file's source into a parsed, numbered module. The query fetches the text, picks the mode
// from the path, and parses either the whole text or a notebook's cells one at a time, merging
// their results. The outcome then moves into its final shared allocation, and only there are its
// nodes numbered, because the node table holds their addresses.
const query::Registration kParsedModuleQueryRegistration(query::TableInfo::Kind::Query, ParsedModuleQuery::kName);

// IPython mode exactly when the path's extension is "ipynb"; never for a
// vendored path. The host's opinion of the file plays no part.
Mode parse_mode(const FileLocation& location) {
  if (location.kind == FileLocation::Kind::Vendored) return Mode::Module;
  // The comparison is with an optional: a path without an extension yields none, which never
  // equals "ipynb", so it parses as a module. The match is case-sensitive, so "a.IPYNB" is a
  // module too.
  return path_extension(location.path) == "ipynb" ? Mode::Ipython : Mode::Module;
}

template <class T>
void append_moved(std::vector<T>& to, std::vector<T>& from) {
  // With nothing gathered yet the whole buffer is taken over, so the first cell's lists need no
  // element-by-element moves.
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

PyParsedModule parse_notebook_cells(std::string_view joined_source, std::span<const TextSize> boundaries,
                                    const ParseOptions& options) {
  PyParsedModule merged{ModModule{}, {}, {}, {}};
  std::optional<TextRange> previous;
  TextSize first_start = 0;
  // Neighbouring boundaries form one cell. With {0, 6, 10} the cells are 0..6 and 6..10, each
  // ending in its separator, so the ranges parsed are 0..5 and 5 + 1 = 6..9. Fewer than two
  // boundaries leave the module empty.
  for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
    const TextSize start = boundaries[i];
    const TextSize end = boundaries[i + 1];
    if (start > end || end < 1) stop("cell ranges should include the synthetic separator newline");
    const TextRange range(start, end - 1);
    if (previous) {
      if (previous->end() > range.start()) stop("assertion failed: previous.end() <= range.start()");
      if (joined_source.substr(previous->end(), range.start() - previous->end()) != "\n")
        stop("notebook cells should be separated by a newline");
      merged.tokens.push_back(PyToken{TextRange(previous->end(), range.start()), {}, PyTokenKind::NonLogicalNewline});
    } else {
      first_start = range.start();
    }
    // The source is cut at the cell's end but kept from its beginning, and parsing starts at the
    // cell's offset. Positions therefore refer to the joined source already, and merging needs no
    // shifting.
    std::optional<PyParsedModule> cell =
        parsed_into_module(parser_parse(parser_new_at(joined_source.substr(0, range.end()), range.start(), options)));
    if (!cell) stop("module options should parse into a module");
    ThinList<PyStmt>& body = merged.syntax.body;
    if (body.empty()) {
      body = std::move(cell->syntax.body);
    } else {
      body.reserve(body.size() + cell->syntax.body.size());
      for (PyStmt& stmt : cell->syntax.body) body.emplace_back(std::move(stmt));
    }
    append_moved(merged.tokens, cell->tokens);
    append_moved(merged.errors, cell->errors);
    append_moved(merged.unsupported_syntax_errors, cell->unsupported_syntax_errors);
    previous = range;
  }
  // The final separator stays outside the module: boundaries {0, 6, 10} give the range 0..9.
  merged.syntax.range = previous ? TextRange(first_start, previous->end()) : TextRange::empty(0);
  return merged;
}

std::shared_ptr<const IndexedModule> index_module(PyParsedModule parsed) {
  auto module = std::make_shared<IndexedModule>(IndexedModule{std::move(parsed), {}});
  // The table records addresses inside the allocation: the tree is numbered
  // where it will stay.
  NodeIndexTable table = number_module_nodes(module->parsed.syntax.body);
  // The table is still to be stored through this pointer, so no other owner may be able to see the
  // module half built.
  if (module.use_count() != 1) stop("newly created indexed module should have a unique Arc");
  module->table = std::move(table);
  return module;
}

ParsedModuleHandle ParsedModuleQuery::execute(SourceDatabase& db, const PythonFile& python_file) {
  const File file = db.python_file_file(python_file);
  const PythonVersion target = db.python_file_target(python_file);
  std::optional<PyParsedModule> parsed;
  {
    // This handle lives only until the end of the block, so the query's own hold on the text ends
    // before numbering begins.
    const SourceText text = source_text(db, file);
    const ParseOptions options{target, 202, parse_mode(db.path(file))};
    if (const NotebookDocument* notebook = text.notebook()) {
      parsed = parse_notebook_cells(notebook->joined_source, notebook->cell_boundaries, options);
    } else {
      parsed = parsed_into_module(parser_parse(parser_new_at(text.python_text(), 0, options)));
      if (!parsed) stop("PySourceType always parses into a module");
    }
  }
  return std::make_shared<const ParsedModule>(file, target, index_module(std::move(*parsed)));
}

ParsedModuleHandle parsed_module(SourceDatabase& db, PythonFile file) { return db.parsed_module_table().fetch(db, file); }

}  // namespace vesk::db
