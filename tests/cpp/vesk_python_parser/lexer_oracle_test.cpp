// Compares the lexer with CPython's tokenize over every .py file of the
// installed Python library: no file may give a lexical error, and the ranges
// of names, numbers, strings, operators, comments and newlines must agree.
// tokenize_oracle.py (beside this file) dumps tokenize's side.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "vesk_python_parser/lexer.h"

namespace {

using vesk::PyTokenKind;

#ifndef VESK_TOKENIZE_ORACLE_SCRIPT
#error "VESK_TOKENIZE_ORACLE_SCRIPT must name tokenize_oracle.py"
#endif

// Runs a script that tokenizes the library, lexes the same files and compares the two token lists.
// parse_oracle turns the script's output into one record per file; lex_as_oracle brings the
// lexer's tokens into the same form, a class letter with a start and an end. The test drops tokens
// that start in an excluded range from both lists, then walks them in step up to the first
// difference. A file fails on a lexical error, a differing token or a different count. The class
// letters are the contract between the script's lines and oracle_class.
struct OracleToken {
  char cls;
  uint32_t start;
  uint32_t end;
  friend bool operator==(const OracleToken&, const OracleToken&) = default;
};

struct OracleFile {
  std::string path;
  // Half-open ranges whose tokens are left out of the comparison; a token counts as inside by its
  // start alone.
  std::vector<std::pair<uint32_t, uint32_t>> excluded;
  std::vector<OracleToken> tokens;
};

// Reads one record per line, with the tag in column 0 and its data from column 2. `F` opens a
// file, and the `X` and token lines after it belong to that file, so their order matters. For
// example, `N 0 5` adds a name token at 0..5.
std::vector<OracleFile> parse_oracle(const std::string& text) {
  std::vector<OracleFile> files;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 2) continue;
    const char tag = line[0];
    if (tag == 'F') {
      files.push_back(OracleFile{line.substr(2), {}, {}});
      continue;
    }
    if (tag == 'B') {
      ADD_FAILURE() << "not UTF-8: " << line.substr(2);
      continue;
    }
    // Ranges need a file to belong to; back() on an empty vector would be undefined.
    if (files.empty()) continue;
    uint32_t start = 0, end = 0;
    if (std::sscanf(line.c_str() + 2, "%u %u", &start, &end) != 2) continue;
    if (tag == 'X')
      files.back().excluded.emplace_back(start, end);
    else
      files.back().tokens.push_back(OracleToken{tag, start, end});
  }
  return files;
}

// The oracle class of a token kind, or 0 for kinds tokenize does not report
// the same way (indents, dedents, the end of file).
char oracle_class(PyTokenKind kind) {
  // The two range checks below depend on the order of the enumerators: a kind added between And
  // and Type counts as a name, and one between Question and Ellipsis as an operator.
  const int n = static_cast<int>(kind);
  if (kind == PyTokenKind::Name || (n >= static_cast<int>(PyTokenKind::And) && n <= static_cast<int>(PyTokenKind::Type)))
    return 'N';
  if (kind == PyTokenKind::Int || kind == PyTokenKind::Float || kind == PyTokenKind::Complex) return 'U';
  if (kind == PyTokenKind::String) return 'S';
  if (n >= static_cast<int>(PyTokenKind::Question) && n <= static_cast<int>(PyTokenKind::Ellipsis)) return 'O';
  if (kind == PyTokenKind::Comment) return 'C';
  if (kind == PyTokenKind::Newline) return 'L';
  if (kind == PyTokenKind::NonLogicalNewline) return 'l';
  if (kind == PyTokenKind::Unknown) return '?';
  return 0;
}

bool is_excluded(const OracleFile& file, uint32_t offset) {
  for (const auto& [start, end] : file.excluded)
    if (start <= offset && offset < end) return true;
  return false;
}

// Our side in the oracle's shape: each f-string or t-string, from its start
// token to its end token, becomes one string range.
std::vector<OracleToken> lex_as_oracle(const OracleFile& file, std::string_view source,
                                       std::vector<vesk::LexicalError>& errors) {
  std::vector<OracleToken> out;
  vesk::Lexer lexer(source, 0, vesk::Mode::Module);
  uint32_t depth = 0;
  uint32_t string_start = 0;
  while (lexer.next_token() != PyTokenKind::EndOfFile) {
    const PyTokenKind kind = lexer.current_kind();
    const vesk::TextRange range = lexer.current_range();
    if (kind == PyTokenKind::FStringStart || kind == PyTokenKind::TStringStart) {
      // Only the outermost string sets the start. With one f-string nested in another the depth
      // goes 1, 2, 1, 0 and a single `S` token comes out; whatever lies between is skipped.
      if (depth++ == 0) string_start = range.start();
      continue;
    }
    if (kind == PyTokenKind::FStringEnd || kind == PyTokenKind::TStringEnd) {
      // The test for a positive depth comes first because depth is unsigned and would wrap on an
      // end token without a start.
      if (depth > 0 && --depth == 0 && !is_excluded(file, string_start))
        out.push_back(OracleToken{'S', string_start, range.end()});
      continue;
    }
    if (depth > 0) continue;
    const char cls = oracle_class(kind);
    if (cls != 0 && !is_excluded(file, range.start())) out.push_back(OracleToken{cls, range.start(), range.end()});
  }
  errors = lexer.take_errors();
  return out;
}

std::string show(const OracleToken& token, std::string_view source) {
  // Shows at most 40 bytes, so a long string does not flood the failure message.
  std::string text(source.substr(token.start, std::min<size_t>(token.end - token.start, 40)));
  return std::string(1, token.cls) + " " + std::to_string(token.start) + ".." + std::to_string(token.end) + " '" +
         text + "'";
}

TEST(LexerOracle, AgreesWithTokenizeOnTheInstalledLibrary) {
  const std::optional<std::string> library = tolvo_test::python_library_root();
  if (!library) GTEST_SKIP() << "the Python library is not installed";
  const std::string& root = *library;

  const std::vector<OracleFile> files =
      parse_oracle(tolvo_test::python_output("'" VESK_TOKENIZE_ORACLE_SCRIPT "' '" + root + "'"));
  ASSERT_GT(files.size(), 0u) << "tokenize_oracle.py gave no files";

  size_t compared = 0, failures = 0;
  for (const OracleFile& file : files) {
    std::ifstream stream(file.path, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<vesk::LexicalError> errors;
    std::vector<OracleToken> got = lex_as_oracle(file, source, errors);
    std::vector<OracleToken> want;
    for (const OracleToken& token : file.tokens)
      if (!is_excluded(file, token.start)) want.push_back(token);

    bool ok = errors.empty();
    // Messages stop after ten failing files, while the count goes on and is checked at the end.
    if (!errors.empty() && failures < 10) {
      ADD_FAILURE() << file.path << ": " << errors.size() << " errors, first at "
                    << vesk::to_string(errors[0].range) << ": " << vesk::to_string(errors[0].kind);
    }
    const size_t common = std::min(got.size(), want.size());
    size_t i = 0;
    while (i < common && got[i] == want[i]) ++i;
    if (i < common || got.size() != want.size()) {
      ok = false;
      if (failures < 10) {
        ADD_FAILURE() << file.path << ": token " << i << " differs: tokenize "
                      << (i < want.size() ? show(want[i], source) : "<none>") << ", lexer "
                      << (i < got.size() ? show(got[i], source) : "<none>");
      }
    }
    // Counts the tokens left after exclusion, so the final check sees what was really compared.
    compared += want.size();
    if (!ok) ++failures;
  }
  EXPECT_EQ(failures, 0u) << "of " << files.size() << " files";
  // The whole library holds over a million such tokens; far fewer means the
  // oracle did not run over it.
  EXPECT_GT(compared, files.size() * 100);
}

}  // namespace
