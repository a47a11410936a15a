// The body walks of a formatting pass over the HTML pages installed on this
// machine: every page the template parser accepts is walked without failure,
// every template comment gets an association, every body gets one layout per
// item and finds the same gap comments as a plain scan. VESK_ORACLE_STEP=1
// walks every page; by default a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "body_walk_support.h"
#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace fs = std::filesystem;
namespace tp = tolvo::template_parser;

std::vector<std::string> page_roots() {
  std::vector<std::string> roots = {"/usr/share/doc", "/usr/lib/node_modules", "/usr/lib/google-cloud-sdk"};
  std::string sysroot = tolvo_test::command_output("rustc --print sysroot 2>/dev/null");
  while (!sysroot.empty() && (sysroot.back() == '\n' || sysroot.back() == '\r')) sysroot.pop_back();
  if (!sysroot.empty()) roots.push_back(sysroot + "/share/doc");
  return roots;
}

std::vector<std::string> html_pages() {
  std::vector<std::string> pages;
  for (const std::string& root : page_roots()) {
    std::error_code error;
    if (!fs::is_directory(root, error)) continue;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const fs::path& path = it->path();
      if (it->is_regular_file(error) && (path.extension() == ".html" || path.extension() == ".htm")) {
        pages.push_back(path.string());
      }
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(BodyWalkPages, SucceedOnEveryAcceptedPage) {
  const std::vector<std::string> pages = html_pages();
  if (pages.empty()) GTEST_SKIP() << "no HTML pages installed";
  const unsigned long step = tolvo_test::oracle_step(397);
  size_t walked = 0;
  size_t refused = 0;
  size_t comments = 0;
  for (size_t i = 0; i < pages.size(); i += step) {
    std::ifstream file(pages[i], std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string source = buffer.str();
    if (!tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven)) {
      ++refused;
      continue;
    }
    const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
    ASSERT_FALSE(walk.failure) << pages[i] << ": " << walk.failure->message;
    EXPECT_EQ(walk.comments.unassociated_count(), 0u) << pages[i];
    for (const tolvo_test::WalkedBody& body : walk.bodies) {
      ASSERT_EQ(body.layouts.size(), body.items.size()) << pages[i];
      EXPECT_EQ(body.gap_comments,
                tolvo_test::scanned_gap_comments(walk.tree.comments, body.items, body.start, body.end))
          << pages[i] << " body " << body.start;
    }
    comments += walk.comments.size();
    ++walked;
  }
  std::printf("walked %zu pages (step %lu of %zu; %zu refused by the parser), %zu comments\n", walked, step,
              pages.size(), refused, comments);
  EXPECT_GT(walked, 0u);
}

}  // namespace
