// Whole modules against CPython: the installed Python library parses without
// error, to the trees CPython's `ast` builds and to equal trees twice; the
// statement fixtures parse as CPython says; every expression reads the same
// (in comparable form) as CPython's `ast.unparse` of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "oracle_dump.h"
#include "parse_helpers.h"
#include "test_support/command_output.h"
#include "test_support/file_text.h"
#include "test_support/library_oracle.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/equality.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using tolvo::test_support::read_file;

// The lines of module_oracle.py run with `arguments`, split at their tab.
std::vector<std::pair<std::string, std::string>> run_module_oracle(const std::string& arguments) {
  const std::string output =
      tolvo_test::python_output("'" VESK_MODULE_ORACLE_SCRIPT "' " + arguments);
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  EXPECT_FALSE(lines.empty()) << "module_oracle.py " << arguments << " gave nothing";
  return lines;
}

PyParsed parse_module_source(std::string_view source) {
  return parser_parse(parser_new_at(source, 0, ParseOptions{}));
}

// Where two dumps first differ, with some context.
std::string first_difference(const std::string& expected, const std::string& got) {
  size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  return "\n  cpython: ..." + expected.substr(from, 200) + "\n  parser:  ..." + got.substr(from, 200);
}

TEST(ModuleOracle, LibraryFilesParseWithoutErrorsToCPythonsTrees) {
  const std::optional<std::string> library = tolvo_test::python_library_root();
  if (!library) GTEST_SKIP() << "the Python library is not installed";
  const std::string& root = *library;
  // Every 3rd file (222 of the 666 files of a Debian 3.11) keeps the run to
  // a few seconds, most of it CPython's.
  const unsigned long step = tolvo_test::oracle_step(3);
  size_t files = 0, failures = 0;
  for (const auto& [path, expected] : run_module_oracle("corpus '" + root + "' " + std::to_string(step))) {
    ++files;
    const std::string source = read_file(path);
    const PyParsed parsed = parse_module_source(source);
    std::string why;
    if (!parsed.errors.empty())
      why = "error: " + to_string(parsed.errors.front());
    else if (const std::string got = testing::oracle_dump(parsed.syntax.as<ModModule>()); got != expected)
      why = "trees differ" + first_difference(expected, got);
    if (!why.empty() && ++failures <= 5) ADD_FAILURE() << path << ": " << why;
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(files, 600u / step);
}

// Every library file (CPython accepts every one of them) parses without
// error, and twice to equal trees (ranges and node indices included).
TEST(ModuleOracle, LibraryFilesParseWithoutErrorsToEqualTreesTwice) {
  const std::optional<std::string> library = tolvo_test::python_library_root();
  if (!library) GTEST_SKIP() << "the Python library is not installed";
  const std::string& root = *library;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.is_symlink() || entry.path().extension() != ".py") continue;
    const std::string source = read_file(entry.path());
    const PyParsed first = parse_module_source(source);
    const PyParsed second = parse_module_source(source);
    ++files;
    EXPECT_EQ(testing::describe_errors(first.errors), "") << entry.path();
    const ModModule& a = first.syntax.as<ModModule>();
    const ModModule& b = second.syntax.as<ModModule>();
    ASSERT_EQ(a.body.size(), b.body.size()) << entry.path();
    for (uint32_t i = 0; i < a.body.size(); ++i) ASSERT_TRUE(stmt_eq(a.body[i], b.body[i])) << entry.path();
  }
  EXPECT_GT(files, 600u);
}

// comparable(parse(s)) == comparable(parse(ast.unparse(ast.parse(s)))) for
// the expressions of every 8th library file (27000 of the 214000 of every
// file).
TEST(ModuleOracle, ExpressionsReadTheSameAsTheirUnparsedText) {
  const std::optional<std::string> library = tolvo_test::python_library_root();
  if (!library) GTEST_SKIP() << "the Python library is not installed";
  const std::string& root = *library;
  const unsigned long step = tolvo_test::oracle_step(8);
  size_t compared = 0, failures = 0;
  for (const auto& [source_hex, unparsed_hex] : run_module_oracle("unparse '" + root + "' " + std::to_string(step))) {
    const std::string source = tolvo_test::from_hex(source_hex);
    const std::string unparsed = tolvo_test::from_hex(unparsed_hex);
    const auto original = parse_python_expression(source);
    const auto rewritten = parse_python_expression(unparsed);
    if (!original || !rewritten) {
      if (++failures <= 5) ADD_FAILURE() << "parse error\n  source: " << source << "\n  unparsed: " << unparsed;
      continue;
    }
    ++compared;
    if (!comparable_expr_eq(comparable_expr_from(*original->syntax.body), comparable_expr_from(*rewritten->syntax.body)))
      if (++failures <= 5) ADD_FAILURE() << "forms differ\n  source:   " << source << "\n  unparsed: " << unparsed;
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(compared, 200000u / step);
}

// The valid fixtures parse without error to CPython's trees; the invalid
// ones, each rejected by CPython's parser, get at least one error.
void check_fixtures(const char* path, bool valid) {
  size_t count = 0;
  for (const auto& [source_hex, expected] : run_module_oracle(std::string("sources '") + path + "'")) {
    const std::string source = tolvo_test::from_hex(source_hex);
    SCOPED_TRACE(source);
    ++count;
    const PyParsed parsed = parse_module_source(source);
    if (!valid) {
      EXPECT_EQ(expected, "!") << "CPython accepts an invalid fixture";
      EXPECT_FALSE(parsed.errors.empty()) << "no error for a source CPython rejects";
      continue;
    }
    ASSERT_NE(expected, "!") << "CPython rejects a valid fixture";
    EXPECT_EQ(testing::describe_errors(parsed.errors), "");
    EXPECT_EQ(testing::oracle_dump(parsed.syntax.as<ModModule>()), expected);
  }
  EXPECT_GT(count, 15u);
}

TEST(ModuleOracle, ValidStatementFixturesGiveCPythonsTrees) { check_fixtures(VESK_VALID_STATEMENTS, true); }

TEST(ModuleOracle, InvalidStatementFixturesGetErrors) { check_fixtures(VESK_INVALID_STATEMENTS, false); }

}  // namespace
}  // namespace vesk
