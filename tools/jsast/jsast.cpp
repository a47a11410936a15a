// jsast: our JavaScript parser on files, for the oracle tests and benchmarks.
//
//   jsast --check FILE...          one line per file: "FILE: ok" or
//                                  "FILE: error at byte N: message" (parse
//                                  or scope analysis); exit 1 when a file
//                                  has errors
//   jsast --identifiers FILE       one line per identifier-like node:
//                                  "kind name start end"
//   jsast --unresolved FILE        the scope analysis' references that resolve
//                                  nowhere: "name start end", sorted by
//                                  (start, end, name)
//   jsast --references FILE        per reference: "start end" and its
//                                  symbol's declaring identifier "start end",
//                                  or "-" (unresolved or implicit)
//   jsast --time [--repeat R] FILE...
//                                  parses every file R times (default 5) and
//                                  prints "files F bytes B seconds S", S the
//                                  fastest round; files are read first
//   jsast --time-scopes [--repeat R] FILE...
//                                  the same for parse and scope analysis
//
// Files must be UTF-8. An internal stop is reported as the file's error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/walk.h"
#include "vesk_js_scope/scope_analysis.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

bool read_file(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int check(int argc, char** argv) {
  int status = 0;
  for (int i = 0; i < argc; ++i) {
    std::string source;
    if (!read_file(argv[i], &source)) {
      std::printf("%s: error at byte 0: cannot read the file\n", argv[i]);
      status = 1;
      continue;
    }
    if (!vesk::is_valid_utf8(source)) {
      std::printf("%s: error at byte 0: not UTF-8 text\n", argv[i]);
      status = 1;
      continue;
    }
    try {
      const vesk::JsParsedProgram parsed = vesk::parse_js_module(source);
      if (!parsed.ok()) {
        std::printf("%s: error at byte %u: %s\n", argv[i], parsed.errors[0].start, parsed.errors[0].message.c_str());
        status = 1;
        continue;
      }
      const vesk::JsScopeAnalysis analysis = vesk::analyze_js_scopes(parsed);
      if (!analysis.ok()) {
        std::printf("%s: error at byte %u: %s\n", argv[i], analysis.errors[0].start,
                    analysis.errors[0].message.c_str());
        status = 1;
        continue;
      }
      std::printf("%s: ok\n", argv[i]);
    } catch (const vesk::InternalStop& stop) {
      std::printf("%s: error at byte 0: internal stop: %s\n", argv[i], stop.message().c_str());
      status = 1;
    }
  }
  return status;
}

class IdentifierPrinter : public vesk::JsVisitor {
 public:
  bool enter(const vesk::JsNode& node) override {
    if (vesk::is_identifier_like(node.kind)) {
      const std::string_view kind = vesk::js_node_kind_name(node.kind);
      std::printf("%.*s %.*s %u %u\n", static_cast<int>(kind.size()), kind.data(), static_cast<int>(node.text.size()),
                  node.text.data(), node.start, node.end);
    }
    return true;
  }
};

int identifiers(const char* path) {
  std::string source;
  if (!read_file(path, &source) || !vesk::is_valid_utf8(source)) {
    std::fprintf(stderr, "%s: cannot read UTF-8 text\n", path);
    return 1;
  }
  const vesk::JsParsedProgram parsed = vesk::parse_js_module(source);
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s: error at byte %u: %s\n", path, parsed.errors[0].start, parsed.errors[0].message.c_str());
    return 1;
  }
  IdentifierPrinter printer;
  vesk::walk_js(*parsed.program, printer);
  return 0;
}

// Parses and analyses `path`; prints the first error and returns false on
// failure.
bool analyse_file(const char* path, std::string* source, vesk::JsParsedProgram* parsed,
                  vesk::JsScopeAnalysis* analysis) {
  if (!read_file(path, source) || !vesk::is_valid_utf8(*source)) {
    std::fprintf(stderr, "%s: cannot read UTF-8 text\n", path);
    return false;
  }
  *parsed = vesk::parse_js_module(*source);
  if (!parsed->ok()) {
    std::fprintf(stderr, "%s: error at byte %u: %s\n", path, parsed->errors[0].start, parsed->errors[0].message.c_str());
    return false;
  }
  *analysis = vesk::analyze_js_scopes(*parsed);
  if (!analysis->ok()) {
    std::fprintf(stderr, "%s: error at byte %u: %s\n", path, analysis->errors[0].start,
                 analysis->errors[0].message.c_str());
    return false;
  }
  return true;
}

int unresolved(const char* path) {
  std::string source;
  vesk::JsParsedProgram parsed;
  vesk::JsScopeAnalysis analysis;
  if (!analyse_file(path, &source, &parsed, &analysis)) return 1;
  struct Line {
    uint32_t start, end;
    std::string_view name;
  };
  std::vector<Line> lines;
  for (const vesk::JsUnresolvedName& group : analysis.unresolved())
    for (uint32_t id : group.references)
      lines.push_back({analysis.references[id].node->start, analysis.references[id].node->end, group.name});
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.start, a.end, a.name) < std::tie(b.start, b.end, b.name);
  });
  for (const Line& line : lines)
    std::printf("%.*s %u %u\n", static_cast<int>(line.name.size()), line.name.data(), line.start, line.end);
  return 0;
}

int references(const char* path) {
  std::string source;
  vesk::JsParsedProgram parsed;
  vesk::JsScopeAnalysis analysis;
  if (!analyse_file(path, &source, &parsed, &analysis)) return 1;
  for (const vesk::JsReference& reference : analysis.references) {
    const vesk::JsNode* declaration =
        reference.symbol == vesk::kJsNone ? nullptr : analysis.symbols[reference.symbol].declaration;
    if (declaration) {
      std::printf("%u %u %u %u\n", reference.node->start, reference.node->end, declaration->start, declaration->end);
    } else {
      std::printf("%u %u -\n", reference.node->start, reference.node->end);
    }
  }
  return 0;
}

int time_files(int argc, char** argv, bool scopes) {
  int repeat = 5;
  if (argc >= 2 && std::strcmp(argv[0], "--repeat") == 0) {
    repeat = std::atoi(argv[1]);
    argc -= 2;
    argv += 2;
  }
  std::vector<std::string> sources(static_cast<size_t>(argc));
  size_t bytes = 0;
  for (int i = 0; i < argc; ++i) {
    if (!read_file(argv[i], &sources[static_cast<size_t>(i)])) {
      std::fprintf(stderr, "%s: cannot read the file\n", argv[i]);
      return 1;
    }
    bytes += sources[static_cast<size_t>(i)].size();
  }
  double best = 1e300;
  size_t failures = 0;
  for (int round = 0; round < repeat; ++round) {
    failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& source : sources) {
      const vesk::JsParsedProgram parsed = vesk::parse_js_module(source);
      bool ok = parsed.ok();
      if (ok && scopes) ok = vesk::analyze_js_scopes(parsed).ok();
      failures += ok ? 0 : 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("files %zu bytes %zu seconds %.6f failed %zu\n", sources.size(), bytes, best, failures);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--check") == 0) return check(argc - 2, argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "--identifiers") == 0) return identifiers(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--unresolved") == 0) return unresolved(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--references") == 0) return references(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--time") == 0) return time_files(argc - 2, argv + 2, false);
  if (argc >= 3 && std::strcmp(argv[1], "--time-scopes") == 0) return time_files(argc - 2, argv + 2, true);
  std::fprintf(stderr,
               "usage: jsast --check FILE... | --identifiers FILE | --unresolved FILE | --references FILE |\n"
               "             --time [--repeat R] FILE... | --time-scopes [--repeat R] FILE...\n");
  return 2;
}
