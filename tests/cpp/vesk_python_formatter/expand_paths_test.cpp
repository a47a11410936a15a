// The expand pass on the documents the formatter builds for real modules (a
// sample of the installed Python library): every path this processor runs
// marks and measures as the portable one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "test_support/library_oracle.h"
#include "tests/cpp/vesk_formatter/expand_paths.h"
#include "vesk_formatter/document_dump.h"
#include "vesk_python_formatter/statement/module.h"

namespace {

// Every `step`-th Python file below the library, in a fixed order.
std::vector<std::filesystem::path> library_sample(const std::string& root, unsigned long step) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           root, std::filesystem::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".py") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::filesystem::path> sample;
  for (size_t i = 0; i < files.size(); i += step) sample.push_back(files[i]);
  return sample;
}

// The document the formatter writes for `source` at `width`, before the
// expand pass; none when the module does not parse or format.
std::optional<std::vector<vesk::FormatElement>> module_document(const std::string& source, uint16_t width) {
  // A parse of its own: writing the document marks its comments written.
  format_test::Parsed p(source, vesk::Mode::Module, {.width = width});
  if (!p.error.empty()) return std::nullopt;
  vesk::PyFormatState state(p.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  if (!vesk::format_module_body(f, *p.parsed->syntax.get_if<vesk::ModModule>())) return std::nullopt;
  return buffer.take_elements();
}

// The first line where two dumps differ, with its number; "" when equal.
std::string first_difference(const std::string& a, const std::string& b) {
  std::istringstream in_a(a);
  std::istringstream in_b(b);
  std::string line_a;
  std::string line_b;
  for (size_t line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
    const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
    if (!more_a && !more_b) return "";
    if (more_a != more_b || line_a != line_b)
      return "line " + std::to_string(line) + ": " + (more_a ? line_a : "(end)") + " | " + (more_b ? line_b : "(end)");
  }
}

class ExpandPathOnLibraryModules : public testing::TestWithParam<std::string> {};

TEST_P(ExpandPathOnLibraryModules, MarksAndMeasuresAsThePortablePath) {
  const vesk::expand_paths::Function path_run = vesk_test::expand_path(GetParam());
  if (path_run == nullptr) GTEST_SKIP() << "this processor has no " << GetParam() << " path";
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library to read";
  size_t compared = 0;
  for (const auto& path : library_sample(*root, tolvo_test::oracle_step(4))) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const uint16_t width : {88, 40}) {
      // Written twice, with shared lists of their own: the pass marks in
      // place.
      auto portable = module_document(text.str(), width);
      auto other = module_document(text.str(), width);
      if (!portable || !other) break;
      EXPECT_EQ(vesk::expand_paths::portable(*portable), path_run(*other)) << path;
      EXPECT_EQ(first_difference(vesk::dump_document(*portable), vesk::dump_document(*other)), "")
          << path << " at width " << width;
      EXPECT_TRUE(vesk_test::plain_contents(*portable) == vesk_test::plain_contents(*other))
          << path << " at width " << width;
      ++compared;
    }
  }
  EXPECT_GT(compared, 40u) << "too few modules formatted to compare";
}

INSTANTIATE_TEST_SUITE_P(Vector, ExpandPathOnLibraryModules, testing::ValuesIn(vesk_test::compared_path_names()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
