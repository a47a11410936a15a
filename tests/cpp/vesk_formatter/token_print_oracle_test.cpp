// Printing documents built from the token streams of the installed Python
// library: the printed text tokenizes (CPython's tokenize) to the same tokens,
// an overlong line holds no bracket pair that opens and closes on it, and a
// second print gives the same bytes.
//
// token_print_oracle.py tokenizes the files (every sixth; VESK_ORACLE_STEP
// changes that) and the printed texts. Left out of the line check: lines
// that a multi-line string token covers, the comment at the end of a line,
// and empty pairs, which have nowhere to break.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "token_document.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"

#ifndef VESK_TOKEN_PRINT_ORACLE
#error "VESK_TOKEN_PRINT_ORACLE must name token_print_oracle.py"
#endif

namespace {

using tolvo_test::from_hex;
using tolvo_test::to_hex;
using vesk_test::PyTokenText;

// The tab-separated fields of `line`, empty ones included.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

struct PrintedToken {
  std::string type;
  int start_row, start_col, end_row, end_col;
  std::string text;
};

// Whether two token types and texts agree; layout tokens by type only.
bool same_token(const PyTokenText& a, const PrintedToken& b) {
  if (a.type != b.type) return false;
  if (a.type == "INDENT" || a.type == "DEDENT" || a.type == "NEWLINE" || a.type == "ENDMARKER") return true;
  return a.text == b.text;
}

// The first difference between the token lists, or "".
std::string compare_tokens(const std::vector<PyTokenText>& original, const std::vector<PrintedToken>& printed) {
  std::vector<const PyTokenText*> expected;
  for (const PyTokenText& t : original)
    if (t.type != "NL") expected.push_back(&t);
  const size_t n = std::min(expected.size(), printed.size());
  for (size_t i = 0; i < n; ++i) {
    if (!same_token(*expected[i], printed[i]))
      return "token " + std::to_string(i) + ": expected " + expected[i]->type + " '" + expected[i]->text +
             "', printed " + printed[i].type + " '" + printed[i].text + "' at line " +
             std::to_string(printed[i].start_row);
  }
  if (expected.size() != printed.size())
    return std::to_string(expected.size()) + " tokens expected, " + std::to_string(printed.size()) + " printed";
  return "";
}

// The byte offset of column `col` (in characters) of `line`.
size_t byte_of_column(std::string_view line, int col) {
  size_t at = 0;
  for (int c = 0; c < col && at < line.size(); ++c) {
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// The overlong lines of `code` that hold a non-empty bracket pair opening and
// closing on them.
std::string overlong_pairs(const std::string& code, const std::vector<PrintedToken>& tokens, uint16_t width) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= code.size();) {
    const size_t end = code.find('\n', start);
    lines.push_back(std::string_view(code).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<bool> skipped(lines.size() + 2, false);
  std::vector<size_t> comment_col(lines.size() + 2, std::string::npos);
  for (const PrintedToken& t : tokens) {
    if (t.type == "STRING" && t.start_row != t.end_row)
      for (int r = t.start_row; r <= t.end_row; ++r) skipped[r] = true;
    if (t.type == "COMMENT") comment_col[t.start_row] = t.start_col;
  }
  std::string problems;
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const PrintedToken& t = tokens[i];
    if (t.type != "OP" || t.text.size() != 1) continue;
    const char c = t.text[0];
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(i);
    } else if ((c == ')' || c == ']' || c == '}') && !open.empty()) {
      const size_t o = open.back();
      open.pop_back();
      const int row = t.start_row;
      if (tokens[o].start_row != row || o + 1 == i || skipped[row]) continue;
      std::string_view line = lines[row - 1];
      if (comment_col[row] != std::string::npos) line = line.substr(0, byte_of_column(line, int(comment_col[row])));
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      const vesk::TextWidth w = vesk::text_width(line, 4);
      if (!w.is_spans_lines() && w.width() > width && problems.size() < 400)
        problems += "line " + std::to_string(row) + " (" + std::to_string(w.width()) + " columns) keeps the pair at column " +
                    std::to_string(tokens[o].start_col) + "\n";
    }
  }
  return problems;
}

TEST(TokenPrintOracle, LibraryTokenDocumentsPrintToTheSameTokens) {
  const auto root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library";
  const unsigned long step = tolvo_test::oracle_step(6);
  const std::string listing =
      tolvo_test::python_output("'" VESK_TOKEN_PRINT_ORACLE "' tokens '" + *root + "' " + std::to_string(step));
  ASSERT_FALSE(listing.empty()) << "the oracle did not run";

  // The files and their tokens.
  std::vector<std::pair<std::string, std::vector<PyTokenText>>> files;
  {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
      const auto fields = split_tabs(line);
      if (fields.size() == 2 && fields[0] == "F") {
        files.emplace_back(from_hex(fields[1]), std::vector<PyTokenText>{});
      } else if (fields.size() == 3 && !files.empty()) {
        files.back().second.push_back({fields[0], fields[1] == "o", from_hex(fields[2])});
      }
    }
  }
  ASSERT_GT(files.size(), 50u);

  // Print each at both widths; the texts go to the oracle.
  const uint16_t widths[] = {40, 100};
  std::map<std::pair<std::string, int>, std::string> printed;
  char path_template[] = "/tmp/vesk_token_print_XXXXXX";
  const int fd = mkstemp(path_template);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream out(path_template, std::ios::binary);
    for (const auto& [path, tokens] : files) {
      std::vector<vesk::FormatElement> document = vesk_test::token_document(tokens, 4);
      // The portable expand pass marks what the one this processor runs
      // marks, and records the same plain group contents.
      std::vector<vesk::FormatElement> portable = document;
      vesk::expand_paths::portable(portable);
      vesk::propagate_expand(document);
      size_t differing = 0;
      for (size_t i = 0; i < document.size(); ++i) {
        if (!document[i].is_start(vesk::TagKind::Group)) continue;
        differing += document[i].group_mode() != portable[i].group_mode() ||
                     document[i].flat_content_span() != portable[i].flat_content_span() ||
                     document[i].flat_content_width() != portable[i].flat_content_width();
      }
      EXPECT_EQ(differing, 0u) << path << ": groups the two expand passes mark or measure differently";
      for (const uint16_t width : widths) {
        const vesk::PrinterOptions options{width, 4, vesk::LineEnding::LineFeed, vesk::IndentStyle::Space};
        auto first = vesk::print_document(document, "", options, 0);
        ASSERT_TRUE(first.has_value()) << path << ": " << vesk::display_text(first.error());
        auto second = vesk::print_document(document, "", options, 0);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(first->code, second->code) << path << " printed twice at width " << width;
        // A copy carries no plain group widths from the expand pass: the
        // printer then reads every group's content, and must print the same.
        const std::vector<vesk::FormatElement> copy = document;
        auto read = vesk::print_document(copy, "", options, 0);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(first->code, read->code) << path << " printed without plain group widths at width " << width;
        printed[{path, width}] = first->code;
        out << to_hex(path) << '\t' << width << '\t' << to_hex(first->code) << '\n';
      }
    }
  }
  const std::string checked =
      tolvo_test::python_output("'" VESK_TOKEN_PRINT_ORACLE "' check '" + std::string(path_template) + "'");
  std::remove(path_template);
  ASSERT_FALSE(checked.empty()) << "the oracle did not check";

  std::map<std::string, const std::vector<PyTokenText>*> by_path;
  for (const auto& [path, tokens] : files) by_path[path] = &tokens;
  std::string failures;
  size_t results = 0;
  std::istringstream in(checked);
  std::string line;
  std::string path;
  int width = 0;
  std::vector<PrintedToken> tokens;
  auto finish = [&] {
    if (path.empty()) return;
    ++results;
    const std::string difference = compare_tokens(*by_path[path], tokens);
    if (!difference.empty() && failures.size() < 4000)
      failures += path + " at width " + std::to_string(width) + ": " + difference + "\n";
    const std::string overlong = overlong_pairs(printed[{path, width}], tokens, static_cast<uint16_t>(width));
    if (!overlong.empty() && failures.size() < 4000)
      failures += path + " at width " + std::to_string(width) + ":\n" + overlong;
    path.clear();
    tokens.clear();
  };
  while (std::getline(in, line)) {
    const auto fields = split_tabs(line);
    if (fields.empty()) continue;
    if (fields[0] == "R" || fields[0] == "E") {
      finish();
      if (fields[0] == "E") {
        ++results;
        failures += from_hex(fields[1]) + " at width " + fields[2] + " does not tokenize: " +
                    (fields.size() > 3 ? fields[3] : "") + "\n";
        continue;
      }
      path = from_hex(fields[1]);
      width = std::stoi(fields[2]);
    } else if (fields.size() == 6) {
      tokens.push_back({fields[0], std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3]),
                        std::stoi(fields[4]), from_hex(fields[5])});
    }
  }
  finish();
  EXPECT_EQ(results, files.size() * 2);
  EXPECT_EQ(failures, "");
}

}  // namespace
