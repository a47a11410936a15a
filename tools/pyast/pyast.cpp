// pyast: our Python parser on files, for conformance checks against CPython.
//
//   pyast --json FILE       the parsed module as JSON (tools/pyast/ast_json.h);
//                           exit 1 with the first error on stderr when the file
//                           has errors
//   pyast --check FILE...   one line per file: "FILE: ok" or
//                           "FILE:LINE:COLUMN: first error"; exit 1 when a
//                           file has errors
//
// This is a boundary like the Python one: an internal stop of the parser is
// caught here and reported as that file's error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "tools/pyast/ast_json.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

struct FileResult {
  std::string source;
  std::optional<vesk::PyParsedModule> parsed;
  /// Empty when the file parsed without errors.
  std::string error;
};

// "LINE:COLUMN" of a byte offset (1-based line, 0-based byte column).
std::string line_column(std::string_view source, vesk::TextSize offset) {
  size_t line = 1, start = 0;
  for (size_t i = 0; i < offset && i < source.size(); ++i) {
    if (source[i] == '\n' || (source[i] == '\r' && (i + 1 == source.size() || source[i + 1] != '\n'))) {
      ++line;
      start = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - start);
}

FileResult parse_file(const char* path) {
  FileResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot read the file";
    return result;
  }
  result.source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!vesk::is_valid_utf8(result.source)) {
    result.error = "not UTF-8 text";
    return result;
  }
  try {
    vesk::ParseOptions options;
    options.target_version = vesk::kPy315;
    options.mode = vesk::Mode::Module;
    vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(result.source, 0, options));
    if (!parsed.errors.empty()) {
      const vesk::PyParseError& first = parsed.errors.front();
      result.error = line_column(result.source, first.range.start()) + ": " + vesk::to_string(first.error);
      return result;
    }
    result.parsed = vesk::parsed_into_module(std::move(parsed));
  } catch (const vesk::InternalStop& stop) {
    result.error = "internal stop: " + stop.message();
  }
  return result;
}

int usage() {
  std::cerr << "usage: pyast --json FILE | pyast --check FILE...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view command = argv[1];
  if (command == "--json") {
    if (argc != 3) return usage();
    const FileResult result = parse_file(argv[2]);
    if (!result.error.empty()) {
      std::cerr << argv[2] << ":" << result.error << "\n";
      return 1;
    }
    std::string json = vesk::tools::module_json(result.parsed->syntax, result.source, result.parsed->tokens);
    json += '\n';
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
  }
  if (command == "--check") {
    int status = 0;
    for (int i = 2; i < argc; ++i) {
      const FileResult result = parse_file(argv[i]);
      if (result.error.empty()) {
        std::cout << argv[i] << ": ok\n";
      } else {
        std::cout << argv[i] << ":" << result.error << "\n";
        status = 1;
      }
    }
    return status;
  }
  return usage();
}
