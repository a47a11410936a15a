// source_text and line_index over an in-memory host: which reads happen,
// what is recorded, and what runs again after a change.
#include <gtest/gtest.h>

#include "fake_host.h"

namespace {

using vesk::IoErrorKind;
using vesk::db::File;
using vesk::db::FileLocation;
using vesk::db::PySourceType;
using vesk::db::SourceDatabase;
using vesk::db::SourceReadError;
using vesk::db::SourceText;
using vesk_test::FakeHostSystem;
using Calls = std::vector<std::string>;

// The joined source ends in a newline even though the cell does not: "n = 1" becomes "n = 1\n" in
// the cases below.
vesk::NotebookDocument notebook_of(const std::string& source) {
  std::vector<vesk::NotebookCell> cells;
  cells.emplace_back(vesk::CodeCell{.source = source});
  return vesk::build_notebook(std::move(cells), {}, 4, 5, true);
}

TEST(SourceTextTest, WhatIsReadAndHow) {
  FakeHostSystem host;
  host.system_texts["x/a.py"] = "a = 1\n";
  // These three names do not count as notebooks: the extension is compared with case, a name that
  // is nothing but ".ipynb" has no extension, and the last extension of the third is ".bak".
  host.system_texts["x/notebook.IPYNB"] = "text";
  host.system_texts["x/.ipynb"] = "text";
  host.system_texts["x/notebook.ipynb.bak"] = "text";
  host.system_texts["x/plain.ipynb"] = "plain = 1";
  // The type the host reports wins over the extension, so this path is read as text.
  host.system_types["x/plain.ipynb"] = PySourceType::Python;
  host.system_notebooks["x/notebook.ipynb"] = notebook_of("n = 1");
  // A notebook that cannot be used is served as an error value, which source_text has to record as
  // a failure while still giving a usable value.
  host.system_notebooks["x/old.ipynb"] = std::unexpected(vesk::NotebookReadError::wrong_format(3));
  // No type is set for this virtual path and its extension does not make it a notebook, whereas
  // "doc" below becomes one through its reported type alone.
  host.virtual_texts["untitled.ipynb"] = "v = 1";
  host.virtual_types["doc"] = PySourceType::Ipynb;
  host.virtual_notebooks["doc"] = notebook_of("d = 1");
  SourceDatabase db(host);

  struct Case {
    FileLocation location;
    bool notebook;
    std::string text;  // the Python text (a notebook's joined source)
    std::optional<SourceReadError> failure;
    // The exact log of host calls in order: first the question for the type, then one read that
    // fits the answer.
    Calls calls;
  };
  const std::string missing = "No such file or directory: x/missing.py";
  const Case cases[] = {
      {FileLocation::system("x/a.py"), false, "a = 1\n", {}, {"system_source_type x/a.py", "read_system_text x/a.py"}},
      {FileLocation::system("x/notebook.ipynb"), true, "n = 1\n", {},
       {"system_source_type x/notebook.ipynb", "read_system_notebook x/notebook.ipynb"}},
      {FileLocation::system("x/notebook.IPYNB"), false, "text", {},
       {"system_source_type x/notebook.IPYNB", "read_system_text x/notebook.IPYNB"}},
      {FileLocation::system("x/.ipynb"), false, "text", {}, {"system_source_type x/.ipynb", "read_system_text x/.ipynb"}},
      {FileLocation::system("x/notebook.ipynb.bak"), false, "text", {},
       {"system_source_type x/notebook.ipynb.bak", "read_system_text x/notebook.ipynb.bak"}},
      {FileLocation::system("x/plain.ipynb"), false, "plain = 1", {},
       {"system_source_type x/plain.ipynb", "read_system_text x/plain.ipynb"}},
      {FileLocation::system("x/old.ipynb"), true, "\n",
       SourceReadError{SourceReadError::Kind::NotebookUnreadable, "Expected Jupyter Notebook format 4, found: 3"},
       {"system_source_type x/old.ipynb", "read_system_notebook x/old.ipynb"}},
      {FileLocation::system("x/missing.py"), false, "", SourceReadError{SourceReadError::Kind::FileUnreadable, missing},
       {"system_source_type x/missing.py", "read_system_text x/missing.py"}},
      {FileLocation::virtual_path("untitled.ipynb"), false, "v = 1", {},
       {"virtual_source_type untitled.ipynb", "read_virtual_text untitled.ipynb"}},
      {FileLocation::virtual_path("doc"), true, "d = 1\n", {}, {"virtual_source_type doc", "read_virtual_notebook doc"}},
  };
  for (const Case& c : cases) {
    const File file = db.create_file(c.location);
    // Empties the log, so that the comparison below sees nothing but the calls made by
    // source_text.
    host.take_calls();
    const SourceText text = vesk::db::source_text(db, file);
    EXPECT_EQ(host.take_calls(), c.calls) << c.location.path;
    EXPECT_EQ(text.is_notebook(), c.notebook) << c.location.path;
    // After a failure the text is that of an empty value: "" for a text file, and "\n", the joined
    // source of an empty notebook, for x/old.ipynb.
    EXPECT_EQ(text.python_text(), c.text) << c.location.path;
    EXPECT_EQ(text.read_failure(), c.failure) << c.location.path;
    // A failed notebook keeps an empty notebook in place of its content, so callers that check
    // is_notebook() can go on to use notebook().
    if (c.failure && c.notebook) {
      EXPECT_EQ(*text.notebook(), vesk::empty_notebook());
    }
  }
}

TEST(SourceTextTest, AnOverrideIsReturnedAsItIs) {
  FakeHostSystem host;
  SourceDatabase db(host);
  const File file = db.create_file(FileLocation::system("does/not/exist.py"));
  const SourceText given = SourceText::from_text("given = 1\n");
  db.set_source_text_override(file, given);
  // Compares the handle and not the content, so an equal copy of the override would fail here.
  EXPECT_TRUE(vesk::db::source_text(db, file).same_handle(given));
  // The path has no text in the host, and the empty log shows that the host was not even asked.
  EXPECT_TRUE(host.take_calls().empty());
  const File vendored = db.create_file(FileLocation::vendored("/not/read"));
  // The override applies to vendored files as well, ahead of any read of the vendored path.
  db.set_source_text_override(vendored, given);
  EXPECT_TRUE(vesk::db::source_text(db, vendored).same_handle(given));
}

TEST(SourceTextTest, VendoredNotebooksAreNotRead) {
  FakeHostSystem host;
  SourceDatabase db(host);
  const File file = db.create_file(FileLocation::vendored("x.ipynb"));
  auto notebook = vesk::db::read_as_notebook(db, file);
  // The request comes back as an error value of the kind InvalidInput, so a caller can handle it
  // like a failed read.
  ASSERT_FALSE(notebook.has_value());
  EXPECT_EQ(notebook.error().kind(), vesk::NotebookReadError::Kind::Io);
  EXPECT_EQ(std::get<vesk::IoError>(notebook.error().payload()).kind, IoErrorKind::InvalidInput);
  EXPECT_EQ(notebook.error().message(), "Reading a notebook from the vendored file system is not supported.");
  // For a vendored file the extension does not make a notebook, and the answer is found without
  // asking the host.
  EXPECT_FALSE(vesk::db::is_notebook_file(db, file));
  EXPECT_TRUE(host.take_calls().empty());
}

TEST(SourceTextTest, EqualityOfSourceTexts) {
  const SourceText a = SourceText::from_text("x");
  EXPECT_EQ(a, a);
  // Separately built values are equal when their content is, which lets a query that reads a file
  // again see that nothing has changed.
  EXPECT_EQ(a, SourceText::from_text("x"));
  EXPECT_NE(a, SourceText::from_text("y"));
  // The failure is part of the value: the same text with and without one differs, and below, two
  // failures with the same message differ by their kind.
  EXPECT_NE(a, SourceText::from_text("x", SourceReadError{SourceReadError::Kind::FileUnreadable, "m"}));
  EXPECT_NE(SourceText::from_text("", SourceReadError{SourceReadError::Kind::FileUnreadable, "m"}),
            SourceText::from_text("", SourceReadError{SourceReadError::Kind::NotebookUnreadable, "m"}));
  EXPECT_EQ(SourceText::from_notebook(notebook_of("a")), SourceText::from_notebook(notebook_of("a")));
  // Both have the Python text "a\n", but a notebook and a plain text are never equal here.
  EXPECT_NE(SourceText::from_notebook(notebook_of("a")), SourceText::from_text("a\n"));
}

// A query reading line_index: the number of lines of a file.
struct LineCountQuery {
  static constexpr std::string_view kName = "line_count";
  using Key = File;
  using Value = size_t;
  using Db = SourceDatabase;
  using Hash = vesk::db::RecordHash;
  // Goes through the database for the line index, which makes this query depend on it: it has to
  // run again when the line index changes, and not merely when the file does.
  static Value execute(Db& db, const Key& file) { return vesk::db::line_index(db, file)->line_count(); }
  static bool equal(const Value& a, const Value& b) { return a == b; }
};

TEST(SourceTextTest, WhatRunsAgainAfterAChange) {
  FakeHostSystem host;
  host.system_texts["a.py"] = "a = 1\nb = 2\n";
  SourceDatabase db(host);
  // The storage belongs to the test and not to the database, so its run counter can be read beside
  // those of the built-in tables.
  vesk::query::QueryStorage<LineCountQuery> line_count;
  const File file = db.create_file(FileLocation::system("a.py"), 0644);
  // Running totals for source_text, line_index and line_count, in this order. Each step below is
  // judged by which of them grew.
  auto executions = [&] {
    return std::array<uint64_t, 3>{db.source_text_table().executions(), db.line_index_table().executions(),
                                   line_count.executions()};
  };
  // Lines start at 0, 6 and 12: the empty rest after the last newline counts as a line, so two
  // statements give 3.
  EXPECT_EQ(line_count.fetch(db, file), 3u);
  const auto first = vesk::db::line_index(db, file);
  EXPECT_EQ(executions(), (std::array<uint64_t, 3>{1, 1, 1}));
  host.take_calls();

  // A second call runs nothing and asks the host nothing.
  vesk::db::source_text(db, file);
  EXPECT_EQ(executions(), (std::array<uint64_t, 3>{1, 1, 1}));
  EXPECT_TRUE(host.take_calls().empty());

  // A revision bump reads the file again; the same text reruns nothing else.
  db.set_revision(file, 2);
  EXPECT_EQ(line_count.fetch(db, file), 3u);
  // source_text ran a second time, but its value compared equal, so the two queries that build on
  // it kept theirs.
  EXPECT_EQ(executions(), (std::array<uint64_t, 3>{2, 1, 1}));
  EXPECT_EQ(host.take_calls(), (Calls{"system_source_type a.py", "read_system_text a.py"}));

  // Another text with the same line starts and ASCII flag: line_index runs,
  // its value counts as unchanged and keeps its object, line_count does not run.
  host.system_texts["a.py"] = "x = 9\ny = 8\n";
  db.set_revision(file, 3);
  EXPECT_EQ(line_count.fetch(db, file), 3u);
  // The statements have kept their lengths, so the lines still start at 0, 6 and 12. line_index
  // had to run to find that out, and its equal result stops the change before line_count.
  EXPECT_EQ(executions(), (std::array<uint64_t, 3>{3, 2, 1}));
  // Compares handles, so it shows that the earlier object was kept and not replaced by an equal
  // one.
  EXPECT_EQ(vesk::db::line_index(db, file), first);

  // A changed text reruns all three.
  host.system_texts["a.py"] = "one_line = 1";
  db.set_revision(file, 4);
  // Without a newline there is a single line start at 0, so the line index really differs and
  // line_count runs as well.
  EXPECT_EQ(line_count.fetch(db, file), 1u);
  EXPECT_EQ(executions(), (std::array<uint64_t, 3>{4, 3, 2}));
  EXPECT_EQ(first->line_count(), 3u);  // an old handle stays valid
  host.take_calls();

  // Fields source_text does not read change nothing.
  db.set_permissions(file, 0600);
  // Even a file marked as not found keeps its cached text and line count, since the status is not
  // an input of these queries.
  db.set_status(file, vesk::db::FileStatus::NotFound);
  EXPECT_EQ(line_count.fetch(db, file), 1u);
  EXPECT_EQ(executions(), (std::array<uint64_t, 3>{4, 3, 2}));
  EXPECT_TRUE(host.take_calls().empty());
}

TEST(SourceTextTest, LineIndexOfANotebookIndexesItsJoinedSource) {
  FakeHostSystem host;
  std::vector<vesk::NotebookCell> cells;
  cells.emplace_back(vesk::CodeCell{.source = "a = 1"});
  cells.emplace_back(vesk::MarkdownCell{.source = "# title\nmore\n"});
  // A code cell may also hold its source as a list of lines, which are joined as they are: "b =
  // 2\n" and "c = 3" give "b = 2\nc = 3" before the cell's newline is added.
  cells.emplace_back(vesk::CodeCell{.source = std::vector<std::string>{"b = 2\n", "c = 3"}});
  host.system_notebooks["n.ipynb"] = vesk::build_notebook(std::move(cells), {}, 4, 5, true);
  SourceDatabase db(host);
  const File file = db.create_file(FileLocation::system("n.ipynb"));
  const auto index = vesk::db::line_index(db, file);
  const std::vector<vesk::TextSize> starts(index->line_starts().begin(), index->line_starts().end());
  // The markdown cell adds nothing, so the second code cell starts right at 6. The last start, 18,
  // is the length of the joined source, the empty line after its final newline.
  EXPECT_EQ(starts, (std::vector<vesk::TextSize>{0, 6, 12, 18}));  // "a = 1\nb = 2\nc = 3\n"
}

TEST(SourceTextTest, PythonFilesAreInterned) {
  FakeHostSystem host;
  SourceDatabase db(host);
  const File a = db.create_file(FileLocation::system("a.py"));
  const File b = db.create_file(FileLocation::system("b.py"));
  const auto pa = db.python_file(a, vesk::kPy311);
  // The same file and target give the same handle again; a change of either part gives another
  // one.
  EXPECT_EQ(db.python_file(a, vesk::kPy311), pa);
  EXPECT_NE(db.python_file(a, vesk::kPy310), pa);
  EXPECT_NE(db.python_file(b, vesk::kPy311), pa);
  EXPECT_EQ(db.python_file_file(pa), a);
  EXPECT_EQ(db.python_file_target(pa), vesk::kPy311);
  // Four different requests came down to three records: a.py for 3.11 and 3.10, and b.py for 3.11.
  // The repeated request added none.
  EXPECT_EQ(db.python_file_count(), 3u);
}

TEST(SourceTextTest, TablesAreRegisteredBeforeMain) {
  std::vector<std::string> names;
  // No database is created in this test, so the names found here come from registration at program
  // start and not from a table's first use. Other tables may be registered too, since the check
  // asks merely that the listed ones are present.
  for (const auto& table : vesk::query::registered_tables()) names.emplace_back(table.name);
  for (const char* name : {"File", "FileRoot", "PythonFile", "source_text", "line_index", "directory_listing_query"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

}  // namespace
