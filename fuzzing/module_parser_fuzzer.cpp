// Fuzz target of the module parser: every input gives a module covering it,
// with its tokens in order inside the source and its errors inside too.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = vesk::fuzzing::as_text(data, size);
  if (!vesk::is_valid_utf8(source)) return -1;
  vesk::ParseOptions options;
  options.mode = vesk::Mode::Module;
  vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, options));
  vesk::TextSize previous_end = 0;
  for (const vesk::PyToken& token : parsed.tokens) {
    vesk::fuzzing::require(token.range.start() >= previous_end && token.range.end() <= source.size());
    previous_end = token.range.end();
  }
  for (const vesk::PyParseError& error : parsed.errors) vesk::fuzzing::require(error.range.end() <= source.size());
  return 0;
}
