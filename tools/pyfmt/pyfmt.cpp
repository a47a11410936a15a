// pyfmt: the Python formatter on files, for its oracle scripts.
//
//   pyfmt --comments FILE   parses the file, places its comments and prints
//                           one line per comment in source order:
//                           "START..END OwnLine|EndOfLine leading|dangling|trailing NODE START..END"
//                           (the owning node's kind and range)
//
// Exit status: 0 on success; 2 when the file does not parse or the formatter
// returns an error (the message on stderr); 3 when an internal stop ends the
// run (its message on stderr). This is a boundary like the Python one: no
// stop escapes it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kInternalStop = 3;

int usage() {
  std::cerr << "usage: pyfmt --comments FILE\n";
  return kBadInput;
}

std::string range_text(vesk::TextRange range) { return vesk::to_string(range); }

int run_comments(const std::string& source) {
  vesk::ParseOptions options;
  options.target_version = vesk::kPy315;
  options.mode = vesk::Mode::Module;
  vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, options));
  if (!parsed.errors.empty()) {
    std::cerr << "parse error at " << parsed.errors.front().range.start() << ": "
              << vesk::to_string(parsed.errors.front().error) << "\n";
    return kBadInput;
  }
  std::optional<vesk::PyParsedModule> module = vesk::parsed_into_module(std::move(parsed));
  if (!module) return usage();
  const vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(module->tokens);
  const vesk::SharedComments comments = vesk::build_comments_map(vesk::NodeRef(module->syntax), source, ranges);
  std::string out;
  for (const vesk::PlacedComment& p : vesk::placed_comments(vesk::NodeRef(module->syntax), comments.map())) {
    out += range_text(p.comment->range());
    out += p.comment->is_own_line() ? " OwnLine " : " EndOfLine ";
    out += p.run == vesk::PlacementDecision::Kind::Leading    ? "leading"
           : p.run == vesk::PlacementDecision::Kind::Dangling ? "dangling"
                                                              : "trailing";
    out += ' ';
    out += vesk::debug_name(p.node.kind());
    out += ' ';
    out += range_text(vesk::node_range(p.node));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view mode = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << argv[2] << ": cannot read the file\n";
    return kBadInput;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!vesk::is_valid_utf8(source)) {
    std::cerr << argv[2] << ": not UTF-8 text\n";
    return kBadInput;
  }
  try {
    if (mode == "--comments") return run_comments(source);
    return usage();
  } catch (const vesk::InternalStop& stop) {
    std::cerr << "internal stop: " << stop.message() << "\n";
    return kInternalStop;
  } catch (const std::bad_alloc&) {
    std::cerr << "out of memory\n";
    return kInternalStop;
  }
}
