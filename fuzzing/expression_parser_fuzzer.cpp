// Fuzz target of the expression parser, the entry point of template
// expressions and safe_eval: any input gives a tree or its first error, and
// the tree's range lies inside the source.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "vesk_python_parser/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source = vesk::fuzzing::as_text(data, size);
  if (!vesk::is_valid_utf8(source)) return -1;
  auto parsed = vesk::parse_python_expression(source);
  if (parsed) {
    vesk::fuzzing::require(parsed->syntax.range.end() <= source.size());
  } else {
    vesk::fuzzing::require(parsed.error().range.end() <= source.size());
  }
  return 0;
}
