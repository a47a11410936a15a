// Every short expression of the installed Python library, formatted by the
// expression provider, reads back in the interpreter to the tree the original
// gives (string kinds aside), keeps its comments and formats to itself again.
//
// provider_oracle.py cuts the expressions (the source text of every
// expression node, 300 bytes or less, that parses alone) and checks the
// results. At width 60 every expression must format; at width 0 the only
// further accepted failure is the rules' "Poor layout", which is counted. The
// few library expressions the provider refuses at either width are listed
// with their outcome in provider_oracle_refusals.txt; any other outcome fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "tolvo_template_formatter/python_provider.h"

#if !defined(TOLVO_PROVIDER_ORACLE_SCRIPT) || !defined(TOLVO_PROVIDER_ORACLE_REFUSALS)
#error "TOLVO_PROVIDER_ORACLE_SCRIPT and TOLVO_PROVIDER_ORACLE_REFUSALS must name the oracle's files"
#endif

namespace {

namespace tf = tolvo::template_formatter;

std::string run_oracle(const std::string& arguments) {
  return tolvo_test::python_output("'" TOLVO_PROVIDER_ORACLE_SCRIPT "' " + arguments);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `text` on one line: line breaks, tabs and backslashes escaped.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

// The known refusals of provider_oracle_refusals.txt: "width TAB shown
// expression TAB message" lines.
std::set<std::string> known_refusals() {
  std::set<std::string> known;
  std::ifstream in(TOLVO_PROVIDER_ORACLE_REFUSALS);
  EXPECT_TRUE(in.good()) << TOLVO_PROVIDER_ORACLE_REFUSALS;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') known.insert(line);
  return known;
}

struct Tally {
  size_t total = 0;
  size_t poor_layout = 0;  // width 0 only
  size_t known = 0;        // listed refusals met
  size_t compared = 0;
  size_t failures = 0;
};

// Formats every segment at widths 60 and 0, checks that each result formats
// to itself, and has the interpreter compare the results with their sources.
// Every failure is printed; the first ten also fail the test with detail.
void run_provider_oracle(const std::vector<std::string>& roots, unsigned long step, Tally& tally) {
  auto fail = [&](const std::string& why) {
    std::cout << "provider oracle failure: " << why << "\n";
    if (++tally.failures <= 10) ADD_FAILURE() << why;
  };
  const std::set<std::string> known = known_refusals();
  auto is_known = [&](uint64_t width, std::string_view source, std::string_view outcome) {
    if (!known.contains(std::to_string(width) + '\t' + shown(source) + '\t' + std::string(outcome))) return false;
    ++tally.known;
    return true;
  };
  struct Formatted {
    std::string source;
    std::string text;
    uint64_t width;
  };
  std::string arguments = "segments " + std::to_string(step);
  for (const std::string& root : roots) arguments += " '" + root + "'";
  std::vector<Formatted> results;
  std::string compare_input;
  for (const std::string& hex : lines_of(run_oracle(arguments))) {
    ++tally.total;
    const std::string source = tolvo_test::from_hex(hex);
    for (const uint64_t width : {uint64_t{60}, uint64_t{0}}) {
      auto formatted = tf::format_python_expression(source, width, "\n");
      if (!formatted) {
        if (width == 0 && formatted.error().message.starts_with("Python provider failed: Poor layout")) {
          ++tally.poor_layout;
          continue;
        }
        if (is_known(width, source, formatted.error().message)) continue;
        fail("width " + std::to_string(width) + ": " + shown(source) + "\n  " +
             formatted.error().message);
        continue;
      }
      auto again = tf::format_python_expression(*formatted, width, "\n");
      if ((!again || *again != *formatted) && !is_known(width, source, "not stable"))
        fail("width " + std::to_string(width) + " not stable: " + shown(source) +
             "\n  first:  " + shown(*formatted) +
             "\n  second: " + (again ? shown(*again) : again.error().message));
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
      fail("width " + std::to_string(results[i].width) + ": " + verdicts[i] +
           "\n  source:    " + shown(results[i].source) +
           "\n  formatted: " + shown(results[i].text));
  }
}

TEST(ProviderLibraryOracle, LibraryExpressionsFormatToTheSameTree) {
  std::vector<std::string> roots;
  if (auto root = tolvo_test::python_library_root()) roots.push_back(*root);
  const std::string stdlib =
      tolvo_test::python_output("-c \"import sysconfig; print(sysconfig.get_path('stdlib'), end='')\"");
  if (!stdlib.empty() && std::filesystem::is_directory(stdlib) &&
      (roots.empty() || std::filesystem::canonical(stdlib) != std::filesystem::canonical(roots[0])))
    roots.push_back(stdlib);
  if (roots.empty()) GTEST_SKIP() << "no Python library on this machine";
  const unsigned long step = tolvo_test::oracle_step(200);
  Tally tally;
  run_provider_oracle(roots, step, tally);
  std::cout << "provider oracle (every " << step << ". file of " << roots.size() << " libraries): " << tally.total
            << " distinct expressions, " << tally.compared << " results compared, " << tally.poor_layout
            << " poor layouts at width 0, " << tally.known << " listed refusals, " << tally.failures << " failures\n";
  EXPECT_GT(tally.compared, 0u);
  EXPECT_EQ(tally.failures, 0u);
}

}  // namespace
