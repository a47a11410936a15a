// Which cells hold plain Python code: automagic commands, cell magics,
// languages and kinds.
#include <gtest/gtest.h>

#include <sstream>

#include "vesk_notebook/cell.h"

namespace {

using vesk::CellSource;
using vesk::CodeCell;
using vesk::NotebookCell;

// Feeds small hand-made cells to is_valid_code_cell and single lines to is_cell_magic_line, and
// compares the answers with fixed expectations. The helper below turns a source, either one text
// or a list of lines, into a NotebookCell, with a language only when one is given. A table covers
// the separate rules, a loop then takes every automagic name through the same few forms, and the
// last test asks the line check directly. The tests share no state, so they can run in any order.
NotebookCell code(CellSource source, std::optional<std::string> language = std::nullopt) {
  CodeCell cell;
  cell.source = std::move(source);
  cell.metadata.language = std::move(language);
  return cell;
}

using Lines = std::vector<std::string>;

TEST(CellTest, ValidCodeCells) {
  struct Case {
    NotebookCell cell;
    bool valid;
    const char* what;
  };
  // A text is split into lines before the search for cell magics, but a list element counts as one
  // line whatever it holds. So "x = 1\n%%bash\n" passes as a single element, while a text with
  // %%bash on its second line is rejected.
  const Case cases[] = {
      {code("cd .."), false, "automagic command"},
      {code("pip install x\n"), false, "automagic with arguments"},
      {code("time"), false, "automagic alone"},
      {code("time = 3"), true, "assignment to an automagic name"},
      {code("load += 1"), true, "augmented assignment"},
      {code("time == 3"), false, "comparison is not an assignment"},
      {code("%%timeit\nx = 1\ny = 2\n"), true, "Python cell magic"},
      {code("%%capture out\nx = 1"), true, "capture with arguments"},
      {code("x = 1\n%%bash\necho"), false, "cell magic on a later line"},
      {code("%%bash"), false, "cell magic on the first line"},
      {code("x = 1 %%bash"), true, "%% after other text"},
      {code("%%"), false, "a lone %%"},
      {code("  %%bash"), false, "indented cell magic"},
      {code("%matplotlib inline"), true, "line magic is left to the parser"},
      {code("x = 1", "python"), true, "language python"},
      {code("x = 1", "R"), false, "language R"},
      {code("x = 1", "Python"), false, "language names are case-sensitive"},
      {vesk::MarkdownCell{.source = "x = 1"}, false, "markdown"},
      {vesk::RawCell{.source = "x = 1"}, false, "raw"},
      {code("\ncd .."), true, "only the first line is tested for automagics"},
      {code("cd\u00a0.."), false, "U+00A0 separates words"},
      {code("\u2003cd .."), false, "leading U+2003 is white space"},
      {code("TIME"), true, "names are case-sensitive"},
      {code(""), true, "empty source"},
      {code(Lines{}), true, "empty list"},
      {code(Lines{"cd ..\n", "x = 1\n"}), false, "automagic in the first element"},
      {code(Lines{"x = 1\n", "%%bash\n"}), false, "cell magic in a later element"},
      {code(Lines{"x = 1\n%%bash\n"}), true, "a list element is one line"},
      {code("time\r\nx = 1"), false, "\\r is not part of the first line"},
      {code("x = 1\r\n%%bash\r\n"), false, "cell magic on a CRLF line"},
      {code("cdx"), true, "a longer word is no name"},
      {code("reset_selective"), false, "the longest name"},
  };
  // The description is printed on failure because the two booleans alone would not tell which row
  // broke.
  for (const Case& c : cases) EXPECT_EQ(vesk::is_valid_code_cell(c.cell), c.valid) << c.what;
}

TEST(CellTest, EveryAutomagicNameAloneAndAssigned) {
  // The compiler joins these literals, so each one but the last must end in a space; without it
  // two names would fuse into one word.
  const char* names =
      "cd sc sx tb env gui pdb pip pwd run who dirs edit load page pdef pdoc popd prun save time whos xdel alias "
      "conda debug dhist logon macro magic mamba pfile pinfo pushd pycat pylab rerun reset xmode colors config "
      "loadpy logoff pinfo2 pprint recall system timeit who_ls history logstop lsmagic psearch psource rehashx "
      "set_env unalias autocall bookmark load_ext logstart logstate notebook pastebin quickref autoawait automagic "
      "code_wrap precision matplotlib micromamba reload_ext unload_ext alias_magic doctest_mode killbgscripts "
      "reset_selective";
  std::istringstream in(names);
  std::string name;
  int count = 0;
  while (in >> name) {
    ++count;
    EXPECT_FALSE(vesk::is_valid_code_cell(code(name))) << name;
    EXPECT_FALSE(vesk::is_valid_code_cell(code(name + " arg"))) << name;
    EXPECT_TRUE(vesk::is_valid_code_cell(code(name + " = 1"))) << name;
    // With "//=" and "**=" the check has to accept an operator of three characters, not just one
    // character before the equals sign.
    for (const char* op : {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "//=", "**="})
      EXPECT_TRUE(vesk::is_valid_code_cell(code(name + " " + op + " 1"))) << name << op;
    // One byte shorter or longer is no name (none of the names is a prefix
    // of another that differs by its last byte only).
    EXPECT_TRUE(vesk::is_valid_code_cell(code(name + "_"))) << name;
  }
  // Catches a name lost or fused in the list above; adding or removing a name means changing this
  // number too.
  EXPECT_EQ(count, 77);
}

// True means that the line rules the cell out, so the magics listed here, whose cells still count
// as Python, must give false although they start with %%.
TEST(CellTest, CellMagicLines) {
  for (const char* magic : {"%%capture", "%%debug", "%%ipytest", "%%prun", "%%pypy", "%%python", "%%python3",
                            "%%time", "%%timeit"}) {
    EXPECT_FALSE(vesk::is_cell_magic_line(magic)) << magic;
    EXPECT_FALSE(vesk::is_cell_magic_line(std::string(magic) + " -n 1")) << magic;
    // The whole word has to match: "%%timex" begins with "%%time" but is not in the list.
    EXPECT_TRUE(vesk::is_cell_magic_line(std::string(magic) + "x")) << magic;
  }
  EXPECT_TRUE(vesk::is_cell_magic_line("%%"));
  EXPECT_TRUE(vesk::is_cell_magic_line("%%bash"));
  // White space before the %% is skipped, whereas other text before it, as in the last check,
  // makes the line ordinary.
  EXPECT_TRUE(vesk::is_cell_magic_line("\t%%writefile a.py"));
  EXPECT_FALSE(vesk::is_cell_magic_line("%"));
  EXPECT_FALSE(vesk::is_cell_magic_line("%time x"));
  EXPECT_FALSE(vesk::is_cell_magic_line(""));
  EXPECT_FALSE(vesk::is_cell_magic_line("x %%bash"));
}

}  // namespace
