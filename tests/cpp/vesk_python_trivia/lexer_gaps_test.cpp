// The trivia tokenizer against the lexer's tokens, over the Python files of
// the standard library.
//
// For each gap between consecutive significant tokens (all but comments,
// newlines, indentation tokens and empty tokens), the forward simple tokens
// over the gap are trivia only, their comments are the lexer's comments in the
// gap, and they hold one line break per lexer newline plus one after each
// line continuation (which has no lexer token). Given the comment ranges, the
// backward tokens over the gap are the forward tokens reversed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"
#include "vesk_python_parser/lexer.h"
#include "vesk_python_trivia/tokenizer.h"

namespace {

using trivia_test::backward_tokens;
using trivia_test::forward_tokens;
using vesk::SimpleToken;
using vesk::TextRange;
using vesk::TextSize;
using K = vesk::SimpleTokenKind;

constexpr const char* kLibraryRoot = "/usr/lib/python3.11";

struct LexerToken {
  char kind;  // 'C' comment, 'N' newline, 'S' significant
  TextRange range;
};

struct FileTokens {
  std::string path;
  std::vector<LexerToken> tokens;
};

// Lexes every .py file below the library root (sorted, symbolic links
// skipped) and keeps its comments, non-empty newlines and the other
// non-empty tokens; false when a file gives a lexical error.
bool read_lexer_tokens(std::vector<FileTokens>& files) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kLibraryRoot))
    if (!entry.is_symlink() && entry.is_regular_file() && entry.path().extension() == ".py")
      paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FileTokens file{path, {}};
    vesk::Lexer lexer(source, 0, vesk::Mode::Module);
    while (lexer.next_token() != vesk::PyTokenKind::EndOfFile) {
      const vesk::PyTokenKind kind = lexer.current_kind();
      const TextRange range = lexer.current_range();
      if (range.is_empty() || kind == vesk::PyTokenKind::Indent) continue;
      const char tag = kind == vesk::PyTokenKind::Comment ? 'C'
                       : kind == vesk::PyTokenKind::Newline || kind == vesk::PyTokenKind::NonLogicalNewline ? 'N'
                                                                                                             : 'S';
      file.tokens.push_back({tag, range});
    }
    if (!lexer.errors().empty()) return false;
    files.push_back(std::move(file));
  }
  return true;
}

// Checks every gap of one file; returns the number of gaps checked.
long check_file(const FileTokens& file) {
  std::ifstream in(file.path, std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TextRange> comments;
  for (const LexerToken& token : file.tokens)
    if (token.kind == 'C') comments.push_back(token.range);

  long gaps = 0;
  TextSize gap_start = source.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::vector<TextRange> gap_comments;
  uint32_t gap_newlines = 0;
  auto check_gap = [&](TextSize gap_end) {
    ++gaps;
    SCOPED_TRACE(file.path + " gap " + vesk::to_string(TextRange(gap_start, gap_end)));
    auto forward = forward_tokens(vesk::simple_tokenizer_new(source, TextRange(gap_start, gap_end)));
    std::vector<TextRange> found_comments;
    uint32_t newlines = 0, continuations = 0;
    for (const SimpleToken& token : forward) {
      EXPECT_TRUE(vesk::is_trivia(token.kind)) << testing::PrintToString(token);
      if (token.kind == K::Comment) found_comments.push_back(token.range);
      newlines += token.kind == K::Newline;
      continuations += token.kind == K::Continuation;
    }
    EXPECT_EQ(found_comments, gap_comments);
    EXPECT_EQ(newlines, gap_newlines + continuations);

    std::vector<SimpleToken> backward;
    auto tokenizer = vesk::simple_tokenizer_up_to(gap_end, source, comments);
    while (auto token = tokenizer.next_simple_token_back()) {
      if (token->start() < gap_start) {
        EXPECT_LE(token->end(), gap_start) << testing::PrintToString(*token);
        break;
      }
      backward.push_back(*token);
    }
    EXPECT_EQ(backward, std::vector<SimpleToken>(forward.rbegin(), forward.rend()));
  };

  for (const LexerToken& token : file.tokens) {
    if (token.kind == 'C') {
      gap_comments.push_back(token.range);
    } else if (token.kind == 'N') {
      ++gap_newlines;
    } else {
      check_gap(token.range.start());
      gap_start = token.range.end();
      gap_comments.clear();
      gap_newlines = 0;
    }
    if (testing::Test::HasFailure()) return gaps;
  }
  check_gap(static_cast<TextSize>(source.size()));
  return gaps;
}

TEST(TriviaGapsAgainstLexer, StandardLibrary) {
  if (!std::filesystem::is_directory(kLibraryRoot)) GTEST_SKIP() << kLibraryRoot << " is missing";
  std::vector<FileTokens> files;
  ASSERT_TRUE(read_lexer_tokens(files)) << "a library file gave a lexical error";
  ASSERT_GT(files.size(), 100u);
  long gaps = 0;
  for (const FileTokens& file : files) {
    gaps += check_file(file);
    if (HasFailure()) break;
  }
  RecordProperty("files", static_cast<int>(files.size()));
  RecordProperty("gaps", static_cast<int>(gaps));
}

}  // namespace
