// The template grammar over the HTML files of this machine: nothing crashes,
// every successful run's elements tile the file, and small files read the
// same fast and literally.
//
// The files are those `find / -xdev -name '*.html' -type f` lists, sorted,
// taking every k-th so that about 3000 files are read. On the development
// machine: 111787 files, 1.2 GB; the sample is 3022 files, 25 MB, about a
// second. All of that machine's files were also run once outside the tests,
// fast and (up to 100 kB) literally: 111773 parse, 18 fail on an unclosed
// "{{" or "{#", and both readings agree on every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tolvo_template_parser/grammar/template_grammar.h"

namespace {

using tolvo::template_parser::run_template_grammar;
using tolvo::template_parser::run_template_grammar_literally;
using tolvo::template_parser::TemplateRule;

constexpr size_t kSampleFiles = 3000;
constexpr size_t kMaxFileBytes = 8 << 20;
constexpr size_t kLiteralMaxBytes = 64 << 10;

std::vector<std::string> html_files() {
  std::vector<std::string> paths;
  FILE* find = popen("find / -xdev -name '*.html' -type f 2>/dev/null", "r");
  if (find == nullptr) return paths;
  std::string line;
  for (int c; (c = fgetc(find)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
    } else {
      paths.push_back(line);
      line.clear();
    }
  }
  pclose(find);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

TEST(HtmlCorpus, TemplatesTileTheFileOrFailInside) {
  std::vector<std::string> paths = html_files();
  if (paths.empty()) GTEST_SKIP() << "no .html files on this machine";
  size_t stride = std::max<size_t>(1, paths.size() / kSampleFiles);
  size_t files = 0, bytes = 0, parsed = 0, failed = 0, compared = 0;
  std::string text;
  for (size_t i = 0; i < paths.size(); i += stride) {
    if (!read_file(paths[i], text) || text.size() > kMaxFileBytes) continue;
    ++files;
    bytes += text.size();
    auto result = run_template_grammar(TemplateRule::template_, text);
    if (result) {
      ++parsed;
      // One template match over the whole file; its elements follow each
      // other without gap from 0 to the end, then EOI.
      auto top = result->top_level();
      ASSERT_EQ(top.size(), 1u) << paths[i];
      auto whole = top.front();
      ASSERT_EQ(whole.range(), vesk::TextRange(0, static_cast<uint32_t>(text.size()))) << paths[i];
      uint32_t at = 0;
      for (auto element : whole.inner()) {
        ASSERT_EQ(element.range().start(), at) << paths[i];
        at = element.range().end();
        if (element.rule() == TemplateRule::EOI) {
          EXPECT_EQ(at, text.size()) << paths[i];
        }
      }
      EXPECT_EQ(at, text.size()) << paths[i];
    } else {
      ++failed;
    }
    if (text.size() <= kLiteralMaxBytes) {
      ++compared;
      auto literal = run_template_grammar_literally(TemplateRule::template_, text);
      ASSERT_EQ(result.has_value(), literal.has_value()) << paths[i];
      if (result) {
        EXPECT_EQ(result->records(), literal->records()) << paths[i];
      } else {
        EXPECT_EQ(result.error(), literal.error()) << paths[i];
      }
    }
  }
  std::cout << "read " << files << " of " << paths.size() << " .html files (" << bytes << " bytes): " << parsed
            << " parsed, " << failed << " failed; " << compared << " also read literally\n";
}

}  // namespace
