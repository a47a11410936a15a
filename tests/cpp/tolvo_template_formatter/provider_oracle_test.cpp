// Every short expression of the installed Python library, formatted by the
// expression provider, reads back in the interpreter to the tree the original
// gives (string kinds aside), keeps its comments and formats to itself again.
//
// provider_oracle.py cuts the expressions (ast.get_source_segment of every
// expression node, 300 bytes or less, that parses alone) and checks the
// results. At width 60 every expression must format; at width 0 the only
// accepted failure is the rules' "Poor layout", which is counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "tolvo_template_formatter/python_provider.h"

#ifndef TOLVO_PROVIDER_ORACLE_SCRIPT
#error "TOLVO_PROVIDER_ORACLE_SCRIPT must name provider_oracle.py"
#endif

namespace {

namespace tf = tolvo::template_formatter;

std::string run_oracle(const std::string& arguments) {
  return tolvo_test::command_output("python3 '" TOLVO_PROVIDER_ORACLE_SCRIPT "' " + arguments);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Tally {
  size_t total = 0;
  size_t poor_layout = 0;  // width 0 only
  size_t compared = 0;
  size_t failures = 0;
};

void run_provider_oracle(const std::string& root, unsigned long step, Tally& tally) {
  auto fail = [&](const std::string& why) {
    if (++tally.failures <= 10) ADD_FAILURE() << why;
  };
  struct Formatted {
    std::string source;
    std::string text;
    uint64_t width;
  };
  std::vector<Formatted> results;
  std::string compare_input;
  for (const std::string& hex : lines_of(run_oracle("segments '" + root + "' " + std::to_string(step)))) {
    ++tally.total;
    const std::string source = tolvo_test::from_hex(hex);
    for (const uint64_t width : {uint64_t{60}, uint64_t{0}}) {
      auto formatted = tf::format_python_expression(source, width, "\n");
      if (!formatted) {
        if (width == 0 && formatted.error().message.starts_with("Python provider failed: Poor layout")) {
          ++tally.poor_layout;
          continue;
        }
        fail("width " + std::to_string(width) + ": " + source + "\n  " + formatted.error().message);
        continue;
      }
      auto again = tf::format_python_expression(*formatted, width, "\n");
      if (!again || *again != *formatted)
        fail("width " + std::to_string(width) + " not stable: " + source + "\n  first:  " + *formatted +
             "\n  second: " + (again ? *again : again.error().message));
      compare_input += hex + '\t' + tolvo_test::to_hex(*formatted) + '\n';
      results.push_back({source, std::move(*formatted), width});
    }
  }
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tolvo_provider_oracle_" + std::to_string(getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << compare_input;
  const std::vector<std::string> verdicts = lines_of(run_oracle("compare '" + path.string() + "'"));
  std::filesystem::remove(path);
  if (verdicts.size() != results.size()) {
    fail("provider_oracle.py compare answered " + std::to_string(verdicts.size()) + " of " +
         std::to_string(results.size()) + " lines");
    return;
  }
  for (size_t i = 0; i < verdicts.size(); ++i) {
    ++tally.compared;
    if (verdicts[i] != "=")
      fail("width " + std::to_string(results[i].width) + ": " + verdicts[i] + "\nsource:    " + results[i].source +
           "\nformatted: " + results[i].text);
  }
}

TEST(ProviderLibraryOracle, LibraryExpressionsFormatToTheSameTree) {
  std::vector<std::string> roots;
  if (auto root = tolvo_test::python_library_root()) roots.push_back(*root);
  const std::string stdlib =
      tolvo_test::command_output("python3 -c \"import sysconfig; print(sysconfig.get_path('stdlib'), end='')\"");
  if (!stdlib.empty() && std::filesystem::is_directory(stdlib) &&
      (roots.empty() || std::filesystem::canonical(stdlib) != std::filesystem::canonical(roots[0])))
    roots.push_back(stdlib);
  if (roots.empty()) GTEST_SKIP() << "no Python library on this machine";
  const unsigned long step = tolvo_test::oracle_step(40);
  Tally tally;
  for (const std::string& root : roots) run_provider_oracle(root, step, tally);
  std::cout << "provider oracle (every " << step << ". file of " << roots.size() << " libraries): " << tally.total
            << " expressions, " << tally.compared << " results compared, " << tally.poor_layout
            << " poor layouts at width 0, " << tally.failures << " failures\n";
  EXPECT_GT(tally.compared, 0u);
  EXPECT_EQ(tally.failures, 0u);
}

}  // namespace
