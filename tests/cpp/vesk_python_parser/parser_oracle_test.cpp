// Compares the expression parser with CPython's `ast.parse(mode="eval")`:
// random expressions from a small grammar (some of them mutated into invalid
// input), expressions and string tokens cut from the installed Python
// library, and the named-character escapes of CPython's Unicode database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "oracle_dump.h"
#include "test_support/library_oracle.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::OracleCase;

struct OracleTally {
  size_t accepted = 0;
  size_t rejected = 0;
  size_t known_differences = 0;
  size_t failures = 0;
};

// Constructs that CPython 3.11's parser refuses but that parse here with only
// an unsupported-syntax record: a starred or `**` element before `for` (code
// 16, syntax of a later Python).
bool has_known_unsupported_record(const PyParsed& parsed) {
  for (const UnsupportedSyntaxError& record : parsed.unsupported_syntax_errors)
    if (record.kind.code == 16) return true;
  return false;
}

void check(const OracleCase& c, OracleTally& tally) {
  const PyParsed parsed = parser_parse(parser_new_at(c.source, 0, kDefaultExpressionOptions));
  auto fail = [&](const std::string& why) {
    if (++tally.failures <= 10) ADD_FAILURE() << why << "\n  source: " << c.source;
  };
  if (c.expected == "!") {
    ++tally.rejected;
    if (!parsed.errors.empty()) return;
    if (has_known_unsupported_record(parsed)) {
      ++tally.known_differences;
      return;
    }
    fail("CPython rejects the source, the parser reports no error");
    return;
  }
  ++tally.accepted;
  if (!parsed.errors.empty()) {
    fail("CPython accepts the source, the parser reports: " + to_string(parsed.errors.front()));
    return;
  }
  const std::string got = testing::oracle_dump(*parsed.syntax.as<ModExpression>().body);
  if (got != c.expected) fail("trees differ\n  cpython: " + c.expected + "\n  parser:  " + got);
}

TEST(ParserOracle, RandomExpressionsAgreeWithCPython) {
  OracleTally tally;
  for (const OracleCase& c : testing::run_expression_oracle("random 20240611 20000")) check(c, tally);
  EXPECT_EQ(tally.failures, 0u);
  // The grammar yields mostly valid input, and its mutations a good share of
  // invalid input.
  EXPECT_GT(tally.accepted, 12000u);
  EXPECT_GT(tally.rejected, 2000u);
}

// Runs the oracle with `arguments` on input that CPython accepts throughout:
// every case must parse cleanly to CPython's tree, and more than `minimum`
// cases must come.
void expect_all_accepted_alike(const std::string& arguments, size_t minimum) {
  OracleTally tally;
  for (const OracleCase& c : testing::run_expression_oracle(arguments)) check(c, tally);
  EXPECT_EQ(tally.failures, 0u);
  EXPECT_EQ(tally.rejected, 0u);
  EXPECT_GT(tally.accepted, minimum);
}

TEST(ParserOracle, LibraryExpressionsAgreeWithCPython) {
  const std::optional<std::string> root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "the Python library is not installed";
  const unsigned long step = tolvo_test::oracle_step(8);
  expect_all_accepted_alike("corpus '" + *root + "' " + std::to_string(step), 200000u / step);
}

// Every string and bytes token of the library, as its own expression.
TEST(ParserOracle, LibraryStringTokensDecodeLikeCPython) {
  const std::optional<std::string> root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "the Python library is not installed";
  const unsigned long step = tolvo_test::oracle_step(8);
  expect_all_accepted_alike("strings '" + *root + "' " + std::to_string(step), 70000u / step);
}

// "\N{name}" for a sample of the named characters of CPython's Unicode
// database (every 16th; VESK_ORACLE_STEP=1 checks all of them).
TEST(ParserOracle, NamedCharactersDecodeLikeCPython) {
  const unsigned long step = tolvo_test::oracle_step(16);
  expect_all_accepted_alike("names " + std::to_string(step), 170000u / step);
}

}  // namespace
}  // namespace vesk
