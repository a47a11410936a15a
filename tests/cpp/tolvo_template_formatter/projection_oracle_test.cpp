// The Python projection against CPython's `ast`: for every expression segment
// of the Python library that CPython parses alone, the projected syntax of
// the segment equals that of CPython's unparse of it, and differs from that of
// the segment with one name renamed. VESK_ORACLE_STEP=1 reads every file; by
// default a sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include <unistd.h>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "tolvo_template_formatter/contract_projection.h"

namespace {

namespace tf = tolvo::template_formatter;

std::optional<std::string> syntax_of(const std::string& text) {
  auto python = tf::project_python(text, "template expression");
  if (!python) return std::nullopt;
  return std::get<tf::PythonValueRef>(python->value)->syntax();
}

TEST(ProjectionOracle, SyntaxAgreesWithCPythonUnparse) {
  const std::optional<std::string> root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library";
  const std::string script = std::string(TOLVO_FORMATTER_GOLDEN_DIR) + "/../projection_oracle.py";
  // One file per process: runs of several build configurations may overlap.
  const std::string out = (std::filesystem::path(testing::TempDir()) /
                           ("tolvo_projection_segments_" + std::to_string(getpid()) + ".txt"))
                              .string();
  const unsigned long step = tolvo_test::oracle_step(150);
  tolvo_test::python_output("'" + script + "' " + std::to_string(step) + " '" + out + "' '" + *root + "'");
  std::ifstream lines(out);
  ASSERT_TRUE(lines) << "the oracle script wrote nothing";

  size_t segments = 0;
  size_t refused = 0;
  size_t interpolated_differences = 0;
  size_t big_integer_differences = 0;
  size_t renamed = 0;
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    const size_t tab3 = line.find('\t', tab2 + 1);
    ASSERT_NE(tab3, std::string::npos) << line;
    const std::string segment = tolvo_test::from_hex(line.substr(0, tab1));
    const std::string unparsed = tolvo_test::from_hex(line.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string renamed_text = tolvo_test::from_hex(line.substr(tab2 + 1, tab3 - tab2 - 1));
    const std::string flags = line.substr(tab3 + 1);
    const bool interpolated = flags.find('f') != std::string::npos;
    const bool big_integer = flags.find('i') != std::string::npos;
    ++segments;
    const std::optional<std::string> mine = syntax_of(segment);
    if (!mine) {
      ++refused;
      ADD_FAILURE() << "refused: " << segment;
      continue;
    }
    const std::optional<std::string> theirs = syntax_of(unparsed);
    ASSERT_TRUE(theirs) << "unparse refused: " << unparsed;
    if (*mine != *theirs) {
      // CPython's tree merges forms the comparable form keeps apart: f-string
      // forms (the "=" debug text, conversions written out) and the written
      // form of integers beyond 64 bits. Counted, not failed.
      if (interpolated) {
        ++interpolated_differences;
      } else if (big_integer) {
        ++big_integer_differences;
      } else {
        ADD_FAILURE() << segment << "\nunparsed: " << unparsed << "\n" << *mine << "\n" << *theirs;
      }
    }
    if (!renamed_text.empty()) {
      ++renamed;
      const std::optional<std::string> other = syntax_of(renamed_text);
      ASSERT_TRUE(other) << renamed_text;
      EXPECT_NE(*other, *mine) << segment;
    }
  }
  std::filesystem::remove(out);
  std::printf(
      "%zu segments (step %lu), %zu refused, %zu renamed; differ from unparse: %zu with f-strings, %zu with "
      "integers beyond 64 bits\n",
      segments, step, refused, renamed, interpolated_differences, big_integer_differences);
  EXPECT_GT(segments, 0u);
}

}  // namespace
