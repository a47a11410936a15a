// Shared helpers of the trivia tests: printing tokens and collecting steps.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "vesk_python_trivia/tokenizer.h"

namespace vesk {

// Prints a token as `Kind start..end` in failure messages.
inline void PrintTo(const SimpleToken& token, std::ostream* os) {
  *os << debug_name(token.kind) << ' ' << to_string(token.range);
}

}  // namespace vesk

namespace trivia_test {

// Every forward token of `tokenizer`.
inline std::vector<vesk::SimpleToken> forward_tokens(vesk::SimpleTokenizer tokenizer) {
  std::vector<vesk::SimpleToken> tokens;
  while (std::optional<vesk::SimpleToken> token = tokenizer.next_simple_token()) tokens.push_back(*token);
  return tokens;
}

// Every backward token of `tokenizer`, in the order they are produced.
inline std::vector<vesk::SimpleToken> backward_tokens(vesk::SimpleTokenizer tokenizer) {
  std::vector<vesk::SimpleToken> tokens;
  while (std::optional<vesk::SimpleToken> token = tokenizer.next_simple_token_back()) tokens.push_back(*token);
  return tokens;
}

using vesk_test::stop_message;

}  // namespace trivia_test
