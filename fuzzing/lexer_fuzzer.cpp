// Fuzz target of the lexer: every input is lexed to the end in each mode,
// and the token stream must tile the source in order inside its bounds.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "vesk_python_parser/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = vesk::fuzzing::as_text(data, size);
  if (!vesk::is_valid_utf8(source)) return -1;
  for (const vesk::Mode mode : {vesk::Mode::Module, vesk::Mode::Expression, vesk::Mode::ParenthesizedExpression}) {
    vesk::Lexer lexer(source, 0, mode);
    vesk::TextSize previous_end = 0;
    // Every token consumes input except the closing ones (dedents, the final
    // newline), so the count is bounded by a small multiple of the size.
    size_t budget = 4 * size + 64;
    while (lexer.next_token() != vesk::PyTokenKind::EndOfFile) {
      const vesk::TextRange range = lexer.current_range();
      vesk::fuzzing::require(range.start() <= range.end() && range.end() <= source.size());
      vesk::fuzzing::require(range.start() >= previous_end);
      previous_end = range.end();
      vesk::fuzzing::require(--budget > 0);
    }
    for (const vesk::LexicalError& error : lexer.errors())
      vesk::fuzzing::require(error.range.end() <= source.size());
  }
  return 0;
}
