// The source_text and line_index queries and the file reads under them.
#include <utility>

#include "vesk_db/database.h"
#include "vesk_db/path_components.h"

namespace vesk::db {
namespace {

// Supplies a file's contents as a SourceText and builds the line index from them. An override is
// taken first; otherwise the file is classed as notebook or plain text and read from the host or
// the vendored archive by its location. A failed read still gives a value, with empty content and
// the failure recorded inside, so users of the query have no separate error path.
const query::Registration kSourceTextQueryRegistration(query::TableInfo::Kind::Query, SourceTextQuery::kName);
const query::Registration kLineIndexQueryRegistration(query::TableInfo::Kind::Query, LineIndexQuery::kName);

}  // namespace

std::expected<std::string, IoError> read_as_text(SourceDatabase& db, File file) {
  const FileLocation& location = db.path(file);
  switch (location.kind) {
    case FileLocation::Kind::System:
      db.revision(file);
      return db.host().read_system_text(location.path);
    case FileLocation::Kind::Virtual:
      db.revision(file);
      return db.host().read_virtual_text(location.path);
    case FileLocation::Kind::Vendored: return db.vendored().read_text(location.path);
  }
  // A location kind without a case would arrive here, which is undefined behaviour, so a new kind
  // needs a case in each of the three switches.
  std::unreachable();
}

std::expected<NotebookDocument, NotebookReadError> read_as_notebook(SourceDatabase& db, File file) {
  const FileLocation& location = db.path(file);
  switch (location.kind) {
    case FileLocation::Kind::System:
      db.revision(file);
      return db.host().read_system_notebook(location.path);
    case FileLocation::Kind::Virtual:
      db.revision(file);
      return db.host().read_virtual_notebook(location.path);
    case FileLocation::Kind::Vendored:
      // The text query does not come here, because is_notebook_file answers false for every
      // vendored file.
      return std::unexpected(NotebookReadError::io(
          {IoErrorKind::InvalidInput, "Reading a notebook from the vendored file system is not supported."}));
  }
  std::unreachable();
}

bool is_notebook_file(SourceDatabase& db, File file) {
  const FileLocation& location = db.path(file);
  switch (location.kind) {
    case FileLocation::Kind::System:
      // The host's answer wins over the extension: a file it calls plain Python is read as text
      // even when named "a.ipynb". The extension decides only when the host has no answer.
      if (auto kind = db.host().system_source_type(location.path)) return *kind == PySourceType::Ipynb;
      return path_extension(location.path) == "ipynb";
    case FileLocation::Kind::Virtual: return db.host().virtual_source_type(location.path) == PySourceType::Ipynb;
    case FileLocation::Kind::Vendored: return false;
  }
  std::unreachable();
}

SourceText SourceTextQuery::execute(SourceDatabase& db, const File& file) {
  db.path(file);
  // Taken before the notebook check, so the override brings its own kind, whatever the path or the
  // host says.
  if (const std::optional<SourceText>& override_text = db.source_text_override(file)) return *override_text;
  if (is_notebook_file(db, file)) {
    auto notebook = read_as_notebook(db, file);
    if (notebook) return SourceText::from_notebook(std::move(*notebook));
    // An unreadable notebook remains a notebook, so is_notebook still holds and the value differs
    // from an unreadable text file.
    return SourceText::from_notebook(
        empty_notebook(), SourceReadError{SourceReadError::Kind::NotebookUnreadable, notebook.error().message()});
  }
  auto text = read_as_text(db, file);
  if (text) return SourceText::from_text(std::move(*text));
  return SourceText::from_text({}, SourceReadError{SourceReadError::Kind::FileUnreadable,
                                                   std::move(text.error().description)});
}

std::shared_ptr<const LineIndex> LineIndexQuery::execute(SourceDatabase& db, const File& file) {
  const SourceText text = source_text(db, file);
  // The view borrows from the local handle, which keeps the text alive while the index is built.
  // For a notebook the lines are those of the joined source.
  return line_index_from_source_text(text.python_text());
}

SourceText source_text(SourceDatabase& db, File file) { return db.source_text_table().fetch(db, file); }

std::shared_ptr<const LineIndex> line_index(SourceDatabase& db, File file) {
  return db.line_index_table().fetch(db, file);
}

}  // namespace vesk::db
