// The smallest indentation of own-line comments after a node.
#include <algorithm>
#include <optional>

#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_source_file/byte_search.h"

namespace vesk {
namespace {

// The offset just after the first line break at or after `from` (a carriage
// return followed by a line feed counts as one break), or the source length
// when there is none.
size_t start_of_next_line(std::string_view source, size_t from) {
  size_t line_feed = find_byte(source, from, source.size(), '\n');
  size_t carriage_return = find_byte(source, from, line_feed, '\r');
  if (carriage_return < line_feed) {
    bool pair = carriage_return + 1 < source.size() && source[carriage_return + 1] == '\n';
    return carriage_return + (pair ? 2 : 1);
  }
  return line_feed < source.size() ? line_feed + 1 : source.size();
}

}  // namespace

uint32_t min_own_line_comment_indentation(NodeRef node, TextSize offset, std::string_view source) {
  VESK_ASSERT(offset <= source.size());
  TextSize scan_start = static_cast<TextSize>(start_of_next_line(source, node_range(node).end()));
  SimpleTokenizer tokenizer = simple_tokenizer_new(source, TextRange(scan_start, offset));
  std::optional<uint32_t> smallest;
  while (std::optional<SimpleToken> token = tokenizer.next_simple_token()) {
    if (token->kind != SimpleTokenKind::Comment) continue;
    // A comment after code on its line is not an own-line comment.
    if (std::optional<std::string_view> indent = indentation_at_offset(token->range.start(), source)) {
      uint32_t width = static_cast<uint32_t>(indent->size());
      smallest = smallest ? std::min(*smallest, width) : width;
    }
  }
  return smallest.value_or(0);
}

}  // namespace vesk
