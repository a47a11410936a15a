// Building notebook documents: joined source, boundaries, code-cell indices,
// cell identifiers, the empty notebook, equality and the invariant stops.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "vesk_notebook/notebook.h"

namespace {

using vesk::CodeCell;
using vesk::NotebookCell;
using vesk::NotebookDocument;

// Builds notebook documents from short cell lists and checks the fields that build_notebook
// derives from them: the joined source, the boundaries, the code-cell indices and the identifiers.
// Most tests go through the two helpers below, which make a code cell and then a document with
// empty metadata. Expected identifiers come from a Python script run with the same key. The
// remaining tests cover equality, which ignores the derived fields, and the stops raised by
// push_cell_boundary.
NotebookCell code(vesk::CellSource source, std::optional<std::string> id = std::nullopt) {
  CodeCell cell;
  cell.source = std::move(source);
  cell.id = std::move(id);
  return cell;
}

// The default minor version 4 is one below the version at which cells receive identifiers, so
// tests that do not ask for 5 get cells without generated ones.
NotebookDocument build(std::vector<NotebookCell> cells, int64_t minor = 4, bool flag = false) {
  return vesk::build_notebook(std::move(cells), {}, 4, minor, flag);
}

// A call that returns normally yields "no stop", so a missing stop shows up as a text mismatch.
// Exceptions of other types pass through and fail the test.
std::string stop_message(auto&& call) {
  try {
    call();
  } catch (const vesk::InternalStop& s) {
    return s.message();
  }
  return "no stop";
}

TEST(NotebookTest, JoinedSourceAndBoundaries) {
  NotebookDocument two = build({code("a = 1"), code("b = 2")});
  EXPECT_EQ(two.joined_source, "a = 1\nb = 2\n");
  // Each cell adds its five bytes and a newline, so the offsets are 0, 6 and 12: one more boundary
  // than there are cells, the last being the end of the source.
  EXPECT_EQ(two.cell_boundaries, (std::vector<vesk::TextSize>{0, 6, 12}));
  EXPECT_EQ(two.code_cell_indices, (std::vector<uint32_t>{0, 1}));

  NotebookDocument lines = build({code(std::vector<std::string>{"x = 1\n", "y = 2"})});
  // List elements are joined as they stand, with nothing put between them, and one newline follows
  // the whole cell: 6 + 5 + 1 = 12 bytes.
  EXPECT_EQ(lines.joined_source, "x = 1\ny = 2\n");
  EXPECT_EQ(lines.cell_boundaries, (std::vector<vesk::TextSize>{0, 12}));

  NotebookDocument mixed = build({code("a = 1"), vesk::MarkdownCell{.source = "# x"}, code("%%bash\nls"), code("b = 2"),
                                  code("")});
  // The indices count positions among all cells, so the Markdown cell at 1 and the %%bash cell at
  // 2 leave gaps.
  EXPECT_EQ(mixed.code_cell_indices, (std::vector<uint32_t>{0, 3, 4}));
  EXPECT_EQ(mixed.joined_source, "a = 1\nb = 2\n\n");
  // The empty cell still adds its newline, which moves the last boundary from 12 to 13.
  EXPECT_EQ(mixed.cell_boundaries, (std::vector<vesk::TextSize>{0, 6, 12, 13}));

  NotebookDocument none = build({vesk::MarkdownCell{.source = "x"}, code("cd ..")});
  // With no usable code cell the source is still a single newline, but the only boundary is 0, so
  // here the last boundary is not the length of the source.
  EXPECT_EQ(none.joined_source, "\n");
  EXPECT_EQ(none.cell_boundaries, (std::vector<vesk::TextSize>{0}));
  EXPECT_TRUE(none.code_cell_indices.empty());
  EXPECT_EQ(build({}).joined_source, "\n");
  EXPECT_FALSE(two.cell_index.has_value());
}

TEST(NotebookTest, EmptyNotebook) {
  const NotebookDocument doc = vesk::empty_notebook();
  EXPECT_EQ(doc.code_cell_indices, (std::vector<uint32_t>{0}));
  EXPECT_EQ(doc.joined_source, "\n");
  // The one empty code cell ends at 1, unlike build({}), which has the same source but no cell and
  // so no second boundary.
  EXPECT_EQ(doc.cell_boundaries, (std::vector<vesk::TextSize>{0, 1}));
  EXPECT_FALSE(doc.reader_flag);
  EXPECT_EQ(doc.nbformat, 4);
  EXPECT_EQ(doc.nbformat_minor, 5);
  ASSERT_EQ(doc.cells.size(), 1u);
  const auto& cell = std::get<CodeCell>(doc.cells[0]);
  EXPECT_FALSE(cell.execution_count.has_value());
  EXPECT_TRUE(cell.outputs.empty());
  EXPECT_FALSE(cell.metadata.language.has_value());
  EXPECT_EQ(std::get<std::string>(cell.source), "");
  ASSERT_TRUE(cell.id.has_value());
  // The pattern takes 32 lower-case hex digits, 12 + 1 + 3 + 1 + 15, with the version digit 4 and
  // the variant digit of a random UUID but no hyphens.
  EXPECT_TRUE(std::regex_match(*cell.id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << *cell.id;
  const NotebookDocument again = vesk::empty_notebook();
  EXPECT_EQ(again, doc);
  // Two calls give the same identifier, so the draws start afresh for each notebook and do not
  // continue from the last one.
  EXPECT_EQ(std::get<CodeCell>(again.cells[0]).id, cell.id);
}

// The identifiers an independent ChaCha12 in Python draws from our key.
std::vector<std::string> reference_ids(int count) {
  const std::string key(vesk::kCellIdKey.begin(), vesk::kCellIdKey.end());
  std::istringstream out(tolvo_test::python_output(VESK_NOTEBOOK_ORACLE_DIR "/notebook_corpus.py cell-ids " +
                                                    tolvo_test::to_hex(key) + " " + std::to_string(count)));
  std::vector<std::string> ids;
  for (std::string line; std::getline(out, line);) ids.push_back(line);
  return ids;
}

TEST(NotebookTest, CellIdentifiersMatchAnIndependentChaCha12) {
  const std::vector<std::string> ids = reference_ids(6);
  // The checks below index into the list, so a script that printed too few lines must end the test
  // here.
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(std::get<CodeCell>(vesk::empty_notebook().cells[0]).id, ids[0]);

  vesk::CellIdGenerator generator;
  for (const std::string& id : ids) EXPECT_EQ(generator.next(), id);

  // A cell that already holds the first draw makes the next cell take the
  // second; cells with identifiers keep them.
  NotebookDocument doc = build({code("a", ids[0]), code("b"), code("c", "mine"), code("d")}, 5);
  EXPECT_EQ(std::get<CodeCell>(doc.cells[0]).id, ids[0]);
  EXPECT_EQ(std::get<CodeCell>(doc.cells[1]).id, ids[1]);
  EXPECT_EQ(std::get<CodeCell>(doc.cells[2]).id, "mine");
  // The cell named "mine" uses up no draw: the first was skipped as taken, b got the second, and d
  // gets the third.
  EXPECT_EQ(std::get<CodeCell>(doc.cells[3]).id, ids[2]);
  // Format 4.4 and older get none.
  NotebookDocument old = build({code("a"), code("b")}, 4);
  EXPECT_FALSE(std::get<CodeCell>(old.cells[0]).id.has_value());
  EXPECT_FALSE(std::get<CodeCell>(vesk::build_notebook({code("a")}, {}, 3, 0, false).cells[0]).id.has_value());
}

TEST(NotebookTest, EqualityComparesTheStoredNotebookOnly) {
  auto metadata = [](std::vector<vesk::JsonMember> members) {
    vesk::NotebookMetadata m;
    m.entries = vesk::JsonObject(std::move(members));
    return m;
  };
  // The inequalities below each change one thing against this document: the flag, a metadata
  // member, the source or the minor version. The equality before them only swaps the order of the
  // metadata members.
  const NotebookDocument a = vesk::build_notebook({code("x = 1")}, metadata({{"a", 1.5}, {"b", "t"}}), 4, 4, true);
  EXPECT_EQ(a, vesk::build_notebook({code("x = 1")}, metadata({{"b", "t"}, {"a", 1.5}}), 4, 4, true));
  EXPECT_NE(a, vesk::build_notebook({code("x = 1")}, metadata({{"b", "t"}, {"a", 1.5}}), 4, 4, false));
  EXPECT_NE(a, vesk::build_notebook({code("x = 1")}, metadata({{"a", 1.5}}), 4, 4, true));
  EXPECT_NE(a, vesk::build_notebook({code("x = 2")}, metadata({{"a", 1.5}, {"b", "t"}}), 4, 4, true));
  EXPECT_NE(a, vesk::build_notebook({code("x = 1")}, metadata({{"a", 1.5}, {"b", "t"}}), 4, 3, true));

  // 1 and 1.0 in a cell's metadata differ.
  auto with_metadata = [](vesk::JsonValue value) {
    CodeCell cell;
    cell.metadata.entries.add("n", std::move(value));
    return build({cell});
  };
  EXPECT_NE(with_metadata(vesk::JsonValue::from_integer(1)), with_metadata(1.0));
  // An integer compares by value, whichever of the two factories made it.
  EXPECT_EQ(with_metadata(vesk::JsonValue::from_integer(1)), with_metadata(vesk::JsonValue::from_unsigned(1)));

  // Derived fields are not compared.
  NotebookDocument changed = a;
  // These values no longer fit the cells, so a comparison that looked at any of them would fail.
  changed.joined_source = "other";
  changed.cell_boundaries = {0, 3};
  changed.code_cell_indices.clear();
  changed.cell_index = std::vector<uint32_t>{1};
  EXPECT_EQ(changed, a);
  // Cells of different kinds with the same fields differ.
  EXPECT_NE(build({vesk::MarkdownCell{.source = "x"}}), build({vesk::RawCell{.source = "x"}}));
}

TEST(NotebookTest, BoundariesStopOutOfOrderOrBeyond32Bits) {
  std::vector<vesk::TextSize> boundaries;
  vesk::push_cell_boundary(boundaries, 0);
  vesk::push_cell_boundary(boundaries, 6);
  // An equal offset is accepted: the order need not be strict, only never falling.
  vesk::push_cell_boundary(boundaries, 6);
  EXPECT_EQ(stop_message([&] { vesk::push_cell_boundary(boundaries, 5); }), "Offsets must be pushed in sorted order");
  // This is 2^32, one more than the largest offset that fits, which is pushed successfully below.
  // The shift needs a 64-bit size_t.
  EXPECT_EQ(stop_message([&] { vesk::push_cell_boundary(boundaries, size_t{1} << 32); }),
            "notebook source should fit in a 32-bit offset");
  vesk::push_cell_boundary(boundaries, 0xFFFFFFFFu);
  // Neither stopped push left an entry behind, so the list holds just the four accepted offsets.
  EXPECT_EQ(boundaries, (std::vector<vesk::TextSize>{0, 6, 6, 0xFFFFFFFFu}));
}

}  // namespace
