// parsed_module: numbering order and the node table on small sources, the
// parse mode, notebooks merged cell by cell, the stops on malformed cell
// boundaries, deep input on a small stack, and incremental reuse.
#include "vesk_db/parsed.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "fake_host.h"
#include "test_support/small_stack.h"
#include "../vesk_source_file/stop_message.h"
#include "vesk_db/database.h"
#include "vesk_python_ast/mod.h"

namespace {

using vesk_test::stop_message;
using vesk::NodeRef;
using vesk::NodeTag;
using vesk::PyStmt;
using vesk::TextRange;
using vesk::db::FileLocation;
using vesk::db::IndexedModule;
using vesk::db::SourceDatabase;
using vesk_test::FakeHostSystem;

// Template strings such as t'a{x}' are syntax of Python 3.14, and the cases below that use them
// expect no parse errors.
constexpr vesk::PythonVersion kTarget{3, 14};

// Takes the sources without trailing newlines; the joined source of a notebook gets a newline
// after each cell.
vesk::NotebookDocument notebook_of(std::vector<std::string> sources) {
  std::vector<vesk::NotebookCell> cells;
  for (std::string& source : sources) cells.emplace_back(vesk::CodeCell{.source = std::move(source)});
  return vesk::build_notebook(std::move(cells), {}, 4, 5, true);
}

// The tags of a table's entries in index order, blank-separated.
std::string tags_of(const vesk::NodeIndexTable& table) {
  std::string out;
  // Entries count from 0 while lookups count from 1, so entry e belongs to the node with number e
  // + 1.
  for (uint32_t e = 0; e < table.size(); ++e) {
    if (!out.empty()) out += ' ';
    out += std::to_string(static_cast<int>(table.entry(e).tag));
  }
  return out;
}

// The stored index of the node an entry names.
uint32_t stored_index_of(NodeRef node) {
  // Reads the number from the node itself. Compared with the argument of a lookup, it shows that
  // table and tree agree in both directions.
  return vesk::visit_node(node, [](const auto& record) { return record.node_index.stored(); });
}

// Serves text from memory and runs it through the real query. Tests that parse more than one
// source give each its own path, because a changed text under a known path is seen only after its
// revision is set. The returned handle owns the tree, so node references taken from it are good
// while the handle lives.
class ParsedModuleTest : public testing::Test {
 protected:
  // The indexed module of `source` served as a system file at `path`.
  std::shared_ptr<const IndexedModule> parse(const std::string& source, const std::string& path = "m.py") {
    // The text has to be in place before the query runs, since that is when the host is read.
    host.system_texts[path] = source;
    const vesk::db::File file = db.create_file(FileLocation::system(path));
    return vesk::db::parsed_module(db, db.python_file(file, kTarget))->module();
  }

  // Declared before the database, which is constructed from it; members are destroyed in reverse
  // order, so the host also outlives the database.
  FakeHostSystem host;
  SourceDatabase db{host};
};

TEST_F(ParsedModuleTest, EmptySourceHasNoNodes) {
  const auto module = parse("");
  EXPECT_TRUE(module->parsed.syntax.body.empty());
  EXPECT_TRUE(module->table.blocks.empty());
  EXPECT_TRUE(module->table.words.empty());
  // Numbers start at 1, so even the first lookup has nothing to return here. The module itself
  // stays unnumbered.
  EXPECT_TRUE(module->table.lookup(1).is_none());
  EXPECT_EQ(module->parsed.syntax.node_index.get(), std::nullopt);
}

TEST_F(ParsedModuleTest, AssignmentIsNumberedInOnePackedBlock) {
  const auto module = parse("x = 1\n");
  const auto& assign = module->parsed.syntax.body[0].as<vesk::StmtAssign>();
  // get() counts from 0 and is empty for an unnumbered node, while stored() counts from 1: the
  // same statement gives 0 here and 1 on the next line.
  EXPECT_EQ(module->parsed.syntax.body[0].node_index().get(), 0u);
  EXPECT_EQ(assign.node_index.stored(), 1u);
  EXPECT_EQ(assign.targets[0].node_index().stored(), 2u);
  EXPECT_EQ(assign.value->node_index().stored(), 3u);

  const vesk::NodeIndexTable& table = module->table;
  ASSERT_EQ(table.blocks.size(), 1u);
  EXPECT_EQ(tags_of(table), "1 2 2");
  // The statement, its target and its value may lie in any order in memory, so the lowest and
  // highest addresses are worked out at run time instead of being assumed.
  const uint64_t addresses[] = {reinterpret_cast<uint64_t>(&module->parsed.syntax.body[0]),
                                reinterpret_cast<uint64_t>(&assign.targets[0]),
                                reinterpret_cast<uint64_t>(assign.value.get())};
  const uint64_t lo = *std::min_element(std::begin(addresses), std::end(addresses));
  const uint64_t hi = *std::max_element(std::begin(addresses), std::end(addresses));
  EXPECT_EQ(table.blocks[0].base, lo);
  // The span is measured in units of 4 bytes. If the nodes lay 96 bytes apart, 96 / 4 = 24 has a
  // bit width of 5, and the expected width would be 5 + 5 = 10.
  EXPECT_EQ(table.blocks[0].bits, 5 + std::bit_width((hi - lo) / 4));
  EXPECT_EQ(table.blocks[0].count, 3);
  EXPECT_EQ(table.blocks[0].raw, 0);
  EXPECT_EQ(table.lookup(1), NodeRef(module->parsed.syntax.body[0]));
  EXPECT_EQ(table.lookup(3), NodeRef(*assign.value));
  // A number one past the end gives the empty reference.
  EXPECT_TRUE(table.lookup(4).is_none());
}

TEST_F(ParsedModuleTest, CallArgumentsAndKeywordsInterleaveByPosition) {
  const auto module = parse("f(a, k=1, *b)\n");
  const auto& call = module->parsed.syntax.body[0].as<vesk::StmtExpr>().value->as<vesk::ExprCall>();
  const vesk::Keyword& keyword = call.arguments.keywords[0];
  // Positional arguments and keywords sit in separate lists, but numbering follows the source. So
  // *b, which is args[1], comes after the whole of k=1: the keyword takes 6, its name 7, its value
  // 8, and the starred argument 9.
  const NodeRef expected[] = {
      NodeRef(module->parsed.syntax.body[0]),
      NodeRef(*module->parsed.syntax.body[0].as<vesk::StmtExpr>().value),
      NodeRef(*call.func),
      NodeRef(call.arguments),
      NodeRef(call.arguments.args[0]),
      NodeRef(keyword),
      NodeRef(*keyword.arg),
      NodeRef(keyword.value),
      NodeRef(call.arguments.args[1]),
      NodeRef(*call.arguments.args[1].as<vesk::ExprStarred>().value),
  };
  // Read against the list above: 1 is a statement, 2 an expression, 11 the argument list, 15 a
  // keyword and 26 an identifier.
  EXPECT_EQ(tags_of(module->table), "1 2 2 11 2 15 26 2 2 2");
  for (uint32_t n = 1; n <= std::size(expected); ++n) {
    EXPECT_EQ(module->table.lookup(n), expected[n - 1]) << n;
    EXPECT_EQ(stored_index_of(expected[n - 1]), n);
  }
}

TEST_F(ParsedModuleTest, BlocksHoldSixtyFourEntries) {
  std::string lines;
  // A pass statement has no child nodes, so 64 lines give exactly 64 entries.
  for (int i = 0; i < 64; ++i) lines += "pass\n";
  const auto exact = parse(lines, "a.py");
  ASSERT_EQ(exact->table.blocks.size(), 1u);
  EXPECT_EQ(exact->table.blocks[0].count, 64);
  const auto more = parse(lines + "pass\n", "b.py");
  // The 65th statement no longer fits and opens a second block with a count of 1.
  ASSERT_EQ(more->table.blocks.size(), 2u);
  EXPECT_EQ(more->table.blocks[0].count, 64);
  EXPECT_EQ(more->table.blocks[1].count, 1);
  // A block with a single entry takes one word, so the second block starts at the last word of the
  // table.
  EXPECT_EQ(more->table.blocks[1].word_offset, more->table.words.size() - 1);
  // Number 65 is entry 64, the first of the second block, so this lookup has to cross the block
  // boundary.
  EXPECT_EQ(more->table.lookup(65), NodeRef(more->parsed.syntax.body[64]));
}

// Pins the numbering as a string of tags per source. For "a.b" the tags "1 2 2 26" are the
// statement, the attribute expression, the expression a and the identifier b. A change in the
// order of visits, or in the tag values, shows up here.
TEST_F(ParsedModuleTest, VisitingOrderOfEveryConstruct) {
  struct Case {
    const char* source;
    const char* tags;
  } cases[] = {
      // decorator, name, type parameters, parameters in source order (a
      // parameter with default before its parameter), return annotation
      {"@d\ndef f[T](a, b=1, *c, d, **e) -> r: pass\n",
       "1 19 2 26 21 6 26 12 14 13 26 14 13 26 2 13 26 14 13 26 13 26 2 1"},
      {"class C(B, metaclass=M): pass\n", "1 26 11 2 15 26 2 1"},
      {"type X[T: int = str] = list\n", "1 2 21 6 26 2 2 2"},
      {"if a: pass\nelif b: pass\nelse: pass\n", "1 2 1 20 2 1 20 1"},
      {"try: pass\nexcept E as e: pass\nelse: pass\nfinally: pass\n", "1 1 3 2 26 1 1 1"},
      {"with a as b, c: pass\n", "1 17 2 2 17 2 1"},
      {"match x:\n case P(1, k=y): pass\n case {'a': z, **rest}: pass\n",
       "1 2 18 5 2 8 5 2 9 26 5 26 1 18 5 2 24 5 26 26 1"},
      {"import m as n\nfrom .p import a, b as c\n", "1 16 26 26 1 26 16 26 16 26 26"},
      {"global a, b\n", "1 26 26"},
      {"[y for x in z if w]\n", "1 2 2 10 2 2 2"},
      {"{k: v for k, v in z}\n", "1 2 2 2 10 2 2 2 2"},
      {"lambda a, *b: a\n", "1 2 12 14 13 26 13 26 2"},
      {"{k: v, **m}\n", "1 2 2 2 2"},
      {"a.b\n", "1 2 2 26"},
      {"'x' 'y'\nb'x'\n", "1 2 24 24 1 2 25"},
      // the format specification's elements follow the expression; the
      // specification itself takes no entry
      {"f'a{x!r:>{w}}' 'b'\n", "1 2 22 4 4 2 4 4 2 24"},
      {"t'a{x}'\n", "1 2 23 4 4 2"},
      {"for x in y: pass\nelse: pass\nwhile t: pass\n", "1 2 2 1 1 1 2 1"},
      {"x: int = 1\nx += 2\nraise E from F\nassert a, b\ndel a\nreturn\n", "1 2 2 2 1 2 2 1 2 2 1 2 2 1 2 1"},
      {"case = 1\nmatch x:\n case [a, *r] | None: pass\n", "1 2 2 1 2 18 5 5 5 26 5 26 5 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The position of the case in the array gives the path, t0.py, t1.py and so on, so no case
    // meets the parsed text of another.
    const auto module = parse(c.source, std::string("t") + std::to_string(&c - cases) + ".py");
    EXPECT_TRUE(module->parsed.errors.empty());
    EXPECT_EQ(tags_of(module->table), c.tags);
    for (uint32_t n = 1; n <= module->table.size(); ++n) EXPECT_EQ(stored_index_of(module->table.lookup(n)), n);
  }
}

TEST_F(ParsedModuleTest, ParseModeFollowsThePathOnly) {
  // Text served under an .ipynb path is parsed whole in IPython mode.
  host.system_types["a.ipynb"] = vesk::db::PySourceType::Python;
  // The host reports plain Python for this path, so it is read as text. The .ipynb ending still
  // selects the mode that accepts "!ls".
  const auto ipython_text = parse("!ls\nx = 1\n", "a.ipynb");
  EXPECT_TRUE(ipython_text->parsed.errors.empty());
  ASSERT_EQ(ipython_text->parsed.syntax.body.size(), 2u);
  EXPECT_TRUE(ipython_text->parsed.syntax.body[0].is<vesk::StmtIpyEscapeCommand>());

  // A notebook served under another path is parsed cell by cell in module
  // mode, where an escape command is an error.
  host.virtual_types["doc"] = vesk::db::PySourceType::Ipynb;
  host.virtual_notebooks["doc"] = notebook_of({"x = 1", "!ls"});
  const vesk::db::File doc = db.create_file(FileLocation::virtual_path("doc"));
  const auto notebook = vesk::db::parsed_module(db, db.python_file(doc, kTarget))->module();
  EXPECT_FALSE(notebook->parsed.errors.empty());
  // The first cell "x = 1" and its newline take offsets 0 to 5, so an error at 6 or later lies in
  // the second cell.
  EXPECT_GE(notebook->parsed.errors.front().range.start(), 6u);

  // Another extension is module mode.
  EXPECT_FALSE(parse("!ls\n", "a.ipynb.txt")->parsed.errors.empty());
}

TEST(ParsedNotebook, CellsMergeIntoOneModule) {
  const vesk::ParseOptions options{kTarget, 202, vesk::Mode::Module};
  // Boundaries are the cell starts plus the end of the last cell: 0, 6, 12 describe the cells 0 to
  // 6 and 6 to 12, each including its closing newline.
  const auto merged = vesk::db::parse_notebook_cells("a = 1\nb = 2\n", std::vector<vesk::TextSize>{0, 6, 12}, options);
  ASSERT_EQ(merged.syntax.body.size(), 2u);
  EXPECT_EQ(merged.syntax.body[0].range(), TextRange(0, 5));
  EXPECT_EQ(merged.syntax.body[1].range(), TextRange(6, 11));
  // The module's range ends at 11, not 12, because the separator after the last cell is left out.
  EXPECT_EQ(merged.syntax.range, TextRange(0, 11));
  EXPECT_EQ(merged.syntax.node_index.get(), std::nullopt);
  std::vector<vesk::PyToken> newlines;
  for (const vesk::PyToken& token : merged.tokens)
    if (token.kind == vesk::PyTokenKind::NonLogicalNewline) newlines.push_back(token);
  // Two cells give one such token, covering the newline at offset 5 between them. The separator
  // after the last cell, at offset 11, adds none.
  ASSERT_EQ(newlines.size(), 1u);
  EXPECT_EQ(newlines[0].range, TextRange(5, 6));
  EXPECT_EQ(newlines[0].flags.bits, 0);
  EXPECT_EQ(static_cast<int>(newlines[0].kind), 14);
  // Tokens of different cells are joined into one list, which must stay sorted by position and
  // free of overlaps; touching tokens are fine.
  for (size_t i = 1; i < merged.tokens.size(); ++i)
    EXPECT_LE(merged.tokens[i - 1].end(), merged.tokens[i].start()) << i;

  // One boundary describes no cells at all, so the lone newline gives an empty module with an
  // empty range.
  const auto none = vesk::db::parse_notebook_cells("\n", std::vector<vesk::TextSize>{0}, options);
  EXPECT_TRUE(none.syntax.body.empty());
  EXPECT_EQ(none.syntax.range, TextRange(0, 0));

  // Errors keep their offsets into the joined source, in cell order.
  const auto broken = vesk::db::parse_notebook_cells("a = (\nb = )\n", std::vector<vesk::TextSize>{0, 6, 12}, options);
  // The open parenthesis of the first cell must not swallow the second cell. Each is parsed by
  // itself, so both report an error.
  ASSERT_GE(broken.errors.size(), 2u);
  EXPECT_LT(broken.errors.front().range.start(), 6u);
  EXPECT_GE(broken.errors.back().range.start(), 6u);
  EXPECT_LE(broken.errors.back().range.end(), 11u);
  const auto second = vesk::db::parse_notebook_cells("a = 1\nb = )\n", std::vector<vesk::TextSize>{0, 6, 12}, options);
  ASSERT_FALSE(second.errors.empty());
  // The closing parenthesis is at offset 4 of the second cell, which starts at 6: 6 + 4 = 10.
  EXPECT_EQ(second.errors.front().range.start(), 10u);
}

TEST(ParsedNotebook, MalformedBoundariesStop) {
  const vesk::ParseOptions options{kTarget, 202, vesk::Mode::Module};
  // A cell's last character has to be the newline that separates it from the next. An empty range
  // such as 0 to 0 has no room for it, and with the boundaries 0, 2, 4 in "axb\n" the first cell
  // ends at 2, so offset 1 should be a newline but holds x.
  struct Case {
    const char* source;
    std::vector<vesk::TextSize> boundaries;
    const char* message;
  } cases[] = {
      {"\n", {0, 0}, "cell ranges should include the synthetic separator newline"},
      {"abc\n", {3, 2}, "cell ranges should include the synthetic separator newline"},
      {"ab\n", {2, 2}, "assertion failed: start.raw <= end.raw"},
      {"axb\n", {0, 2, 4}, "notebook cells should be separated by a newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(stop_message([&] { vesk::db::parse_notebook_cells(c.source, c.boundaries, options); }), c.message);
  }
}

TEST(ParsedDeepInput, ChainsAndNestingOnASmallStack) {
  std::string chain = "a";
  chain.reserve(2'000'002);
  // Addition groups to the left, so a million operands make a tree nearly a million levels deep.
  for (int i = 1; i < 1'000'000; ++i) chain += "+a";
  chain += '\n';
  // Parentheses make no nodes of their own, so this source tests the depth of the parser and not
  // that of the tree.
  const std::string nested = std::string(200, '(') + "a" + std::string(200, ')') + "\n";
  for (const std::string* source : {static_cast<const std::string*>(&chain), &nested}) {
    // 256 KiB shared by about a million levels is less than one byte per level, so parsing,
    // numbering or releasing the chain by plain recursion would run out of stack.
    tolvo_test::run_with_stack(256 * 1024, [&] {
      FakeHostSystem host;
      SourceDatabase db(host);
      host.system_texts["deep.py"] = *source;
      const vesk::db::File file = db.create_file(FileLocation::system("deep.py"));
      auto parsed = vesk::db::parsed_module(db, db.python_file(file, kTarget));
      auto module = parsed->module();
      EXPECT_TRUE(module->parsed.errors.empty());
      const uint32_t size = module->table.size();
      // The chain has 1 statement, 999,999 operators and 1,000,000 names, together 2,000,000. The
      // nested source has the statement and the name.
      EXPECT_EQ(size, source == &chain ? 1u + 999'999u * 2u + 1u : 2u);
      EXPECT_EQ(stored_index_of(module->table.lookup(size)), size);
      // The query's own hold goes first, then this handle, so that the last release happens inside
      // the small stack and tests the destruction of the tree as well.
      parsed->clear();
      parsed.reset();
      module.reset();  // the last holder: the tree is released here
    });
  }
}

TEST(ParsedIncremental, UnchangedTextReusesTheModule) {
  FakeHostSystem host;
  SourceDatabase db(host);
  host.system_texts["a.py"] = "x = 1\n";
  host.system_texts["b.py"] = "y = 2\n";
  const vesk::db::File a = db.create_file(FileLocation::system("a.py"));
  const vesk::db::File b = db.create_file(FileLocation::system("b.py"));
  const auto file_a = db.python_file(a, kTarget);
  const auto file_b = db.python_file(b, kTarget);
  const auto first_a = vesk::db::parsed_module(db, file_a)->module();
  const auto first_b = vesk::db::parsed_module(db, file_b)->module();
  EXPECT_EQ(db.parsed_module_table().executions(), 2u);

  // The new revision makes the text be read again. It compares equal to the old one, so the parse
  // does not run and the very same module object comes back.
  db.set_revision(a, 1);
  EXPECT_EQ(vesk::db::parsed_module(db, file_a)->module(), first_a);
  EXPECT_EQ(db.parsed_module_table().executions(), 2u);

  // The text is replaced before the revision is set; the next fetch then reads the new text.
  host.system_texts["a.py"] = "x = 10\n";
  db.set_revision(a, 2);
  const auto second_a = vesk::db::parsed_module(db, file_a)->module();
  EXPECT_EQ(vesk::db::parsed_module(db, file_b)->module(), first_b);
  // One more run, for a.py alone: b.py does not depend on the changed file and keeps its module.
  EXPECT_EQ(db.parsed_module_table().executions(), 3u);
  EXPECT_NE(second_a, first_a);
  EXPECT_EQ(second_a->parsed.syntax.body[0].as<vesk::StmtAssign>().value->range(), TextRange(4, 6));
  // The old module is still whole for whoever holds it.
  EXPECT_EQ(first_a->parsed.syntax.body[0].as<vesk::StmtAssign>().value->range(), TextRange(4, 5));
  // Number 3 is the assigned value, after the statement and its target. The lookup shows that the
  // old table still leads into the old tree.
  EXPECT_EQ(first_a->table.lookup(3), NodeRef(*first_a->parsed.syntax.body[0].as<vesk::StmtAssign>().value));
}

}  // namespace
