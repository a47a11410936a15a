// pyfmt: the Python formatter on files, for its oracle scripts.
//
//   pyfmt FILE... [OPTIONS]  formats each file as a module and writes the
//                           result to stdout; --check writes nothing and
//                           exits with 1 when a file would change; --doc
//                           prints the document, --stats the number of
//                           ranges the printer copied verbatim from the
//                           source and their bytes ("verbatim ranges N",
//                           "verbatim bytes N"), --comments the comment
//                           placements. The
//                           source kind defaults from the file name (".pyi":
//                           stub).
//   pyfmt --comments FILE   parses the file, places its comments and prints
//                           one line per comment in source order:
//                           "START..END OwnLine|EndOfLine leading|dangling|trailing NODE START..END"
//                           (the owning node's kind and range)
//   pyfmt --expression FILE [OPTIONS]
//                           formats the file's text as one expression and
//                           prints the result; with --doc the document dump
//                           instead, with --stats the verbatim ranges as for
//                           a file. With
//                           --each, FILE holds many texts, each ended by a
//                           NUL byte, and each result is printed as its exit
//                           status, a NUL, its output (or message) and a NUL.
//   Options: --line-width N (88), --indent-width N (4), --indent-style
//   space|tab, --quote-style double|single|preserve, --magic-trailing-comma
//   respect|ignore, --target 3.N (3.10), --source-kind py|pyi|ipynb,
//   --line-ending lf|crlf|cr, --alternate-layout, --nested-quote-reuse,
//   --docstring-code.
//
// Exit status: 0 on success; 2 when the file does not parse or the formatter
// returns an error (the message on stderr); 3 when an internal stop ends the
// run (its message on stderr). This is a boundary like the Python one: no
// stop escapes it.
#include <algorithm>
#include <cstdio>
#include <span>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/document_dump.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"
#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"
#include "tools/pyfmt/expression_run.h"
#include "tools/pyfmt/module_run.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kInternalStop = 3;

int usage() {
  std::cerr << "usage: pyfmt FILE... [--check|--doc|--stats|--comments] [options] | --comments FILE |"
               " --expression FILE [--doc|--stats] [--each] [options]\n";
  return kBadInput;
}

std::string range_text(vesk::TextRange range) { return vesk::to_string(range); }

// The --stats lines: how many output ranges were copied verbatim from the
// source, and their bytes.
std::string verbatim_stats(std::span<const vesk::TextRange> ranges) {
  size_t bytes = 0;
  for (const vesk::TextRange range : ranges) bytes += range.length();
  return "verbatim ranges " + std::to_string(ranges.size()) + "\nverbatim bytes " + std::to_string(bytes) + "\n";
}

enum class Output { Code, Doc, Stats };

// The status and the text (output or message) of one run.
struct Outcome {
  int status;
  std::string text;
};

Outcome format_expression(const std::string& source, const vesk::PythonFormatOptions& options, Output output) {
  pyfmt::ExpressionRun run = pyfmt::format_expression_document(source, options);
  if (!run.error.empty()) return {kBadInput, run.error + "\n"};
  if (!run.every_comment_written) vesk::stop("a comment was not written");
  if (output == Output::Doc) return {0, vesk::dump_document(run.document, source) + "\n"};
  auto printed = vesk::print_document(run.document, source, options.printer_options(), source.size() + 16);
  if (!printed) return {kBadInput, vesk::display_text(printed.error()) + "\n"};
  if (output == Output::Stats) return {0, verbatim_stats(printed->verbatim_ranges)};
  return {0, printed->code + "\n"};
}

// Reads "N" into `out` within [low, high].
bool read_number(std::string_view text, unsigned low, unsigned high, unsigned& out) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// Reads the formatting options from `args`; false on an unknown or bad one.
bool read_options(std::vector<std::string_view> args, vesk::PythonFormatOptions& options, Output& output, bool& each) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::string_view value = i + 1 < args.size() ? args[i + 1] : std::string_view();
    unsigned number = 0;
    if (arg == "--doc") {
      output = Output::Doc;
    } else if (arg == "--stats") {
      output = Output::Stats;
    } else if (arg == "--each") {
      each = true;
    } else if (arg == "--alternate-layout") {
      options.alternate_layout = 1;
    } else if (arg == "--nested-quote-reuse") {
      options.nested_quote_reuse = 1;
    } else if (arg == "--docstring-code") {
      options.docstring_code = vesk::DocstringCode::Enabled;
    } else if (arg == "--line-width" && read_number(value, 1, 320, number)) {
      options.line_width = static_cast<uint16_t>(number), ++i;
    } else if (arg == "--indent-width" && read_number(value, 1, 16, number)) {
      options.indent_width = static_cast<uint8_t>(number), ++i;
    } else if (arg == "--indent-style" && (value == "space" || value == "tab")) {
      options.indent_style = value == "tab" ? vesk::IndentStyle::Tab : vesk::IndentStyle::Space, ++i;
    } else if (arg == "--quote-style" && (value == "double" || value == "single" || value == "preserve")) {
      options.quote_style = value == "double"   ? vesk::PreferredQuoteStyle::Double
                            : value == "single" ? vesk::PreferredQuoteStyle::Single
                                                : vesk::PreferredQuoteStyle::Preserve;
      ++i;
    } else if (arg == "--magic-trailing-comma" && (value == "respect" || value == "ignore")) {
      options.magic_trailing_comma =
          value == "ignore" ? vesk::MagicTrailingComma::Ignore : vesk::MagicTrailingComma::Respect;
      ++i;
    } else if (arg == "--target" && value.starts_with("3.") && read_number(value.substr(2), 0, 99, number)) {
      options.target_version = {3, static_cast<uint8_t>(number)}, ++i;
    } else if (arg == "--source-kind" && (value == "py" || value == "pyi" || value == "ipynb")) {
      options.source_kind = value == "py"    ? vesk::SourceKind::Python
                            : value == "pyi" ? vesk::SourceKind::Stub
                                             : vesk::SourceKind::Ipython;
      ++i;
    } else if (arg == "--line-ending" && (value == "lf" || value == "crlf" || value == "cr")) {
      options.line_ending = value == "lf"     ? vesk::LineEnding::LineFeed
                            : value == "crlf" ? vesk::LineEnding::CarriageReturnLineFeed
                                              : vesk::LineEnding::CarriageReturn;
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// Runs one text, turning an internal stop into its status.
Outcome run_guarded(const std::string& source, const vesk::PythonFormatOptions& options, Output output) {
  if (!vesk::is_valid_utf8(source)) return {kBadInput, "not UTF-8 text\n"};
  try {
    return format_expression(source, options, output);
  } catch (const vesk::InternalStop& stop) {
    return {kInternalStop, "internal stop: " + std::string(stop.message()) + "\n"};
  }
}

int run_expression(const std::string& input, const vesk::PythonFormatOptions& options, Output output, bool each) {
  if (!each) {
    const Outcome outcome = run_guarded(input, options, output);
    (outcome.status == 0 ? std::cout : std::cerr) << outcome.text;
    return outcome.status;
  }
  std::string out;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    const Outcome outcome = run_guarded(input.substr(start, end - start), options, output);
    out += std::to_string(outcome.status);
    out += '\0';
    out += outcome.text;
    out += '\0';
    start = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

enum class FileOutput { Code, Check, Doc, Stats, Comments };

int run_comments(const std::string& source);

// Formats one file; 1 when `--check` finds it would change.
Outcome format_file(const std::string& source, const vesk::PythonFormatOptions& options, FileOutput output) {
  if (!vesk::is_valid_utf8(source)) return {kBadInput, "not UTF-8 text\n"};
  pyfmt::ModuleRun run = pyfmt::format_module_text(source, options, output == FileOutput::Doc);
  if (!run.error.empty()) return {kBadInput, run.error + "\n"};
  if (!run.every_comment_written) vesk::stop("a comment was not written");
  switch (output) {
    case FileOutput::Doc:
      return {0, vesk::dump_document(run.document, source) + "\n"};
    case FileOutput::Stats:
      return {0, verbatim_stats(run.verbatim_ranges)};
    case FileOutput::Check:
      return {run.code == source ? 0 : 1, {}};
    default:
      return {0, std::move(run.code)};
  }
}

bool takes_value(std::string_view option) {
  return option == "--line-width" || option == "--indent-width" || option == "--indent-style" ||
         option == "--quote-style" || option == "--magic-trailing-comma" || option == "--target" ||
         option == "--source-kind" || option == "--line-ending";
}

int run_files(std::vector<std::string_view> args) {
  std::vector<std::string_view> options_args;
  std::vector<std::string_view> files;
  FileOutput output = FileOutput::Code;
  bool kind_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--check") {
      output = FileOutput::Check;
    } else if (arg == "--doc") {
      output = FileOutput::Doc;
    } else if (arg == "--stats") {
      output = FileOutput::Stats;
    } else if (arg == "--comments") {
      output = FileOutput::Comments;
    } else if (arg.starts_with("--")) {
      options_args.push_back(arg);
      kind_given = kind_given || arg == "--source-kind";
      if (takes_value(arg) && i + 1 < args.size()) options_args.push_back(args[++i]);
    } else {
      files.push_back(arg);
    }
  }
  vesk::PythonFormatOptions base;
  Output unused = Output::Code;
  bool each = false;
  if (files.empty() || !read_options(options_args, base, unused, each) || unused != Output::Code || each) return usage();
  int status = 0;
  for (const std::string_view file : files) {
    std::ifstream in{std::string(file), std::ios::binary};
    if (!in) {
      std::cerr << file << ": cannot read the file\n";
      status = std::max(status, kBadInput);
      continue;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vesk::PythonFormatOptions options = base;
    if (!kind_given && file.ends_with(".pyi")) options.source_kind = vesk::SourceKind::Stub;
    Outcome outcome;
    try {
      if (output == FileOutput::Comments) {
        outcome = {vesk::is_valid_utf8(source) ? run_comments(source) : kBadInput, {}};
      } else {
        outcome = format_file(source, options, output);
      }
    } catch (const vesk::InternalStop& stop) {
      outcome = {kInternalStop, "internal stop: " + std::string(stop.message()) + "\n"};
    }
    if (outcome.status == 1) std::cerr << "would reformat " << file << "\n";
    if (outcome.status >= kBadInput) {
      std::cerr << file << ": " << outcome.text;
    } else {
      std::fwrite(outcome.text.data(), 1, outcome.text.size(), stdout);
    }
    status = std::max(status, outcome.status);
  }
  return status;
}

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
  if (argc < 2) return usage();
  const std::string_view mode = argv[1];
  if ((mode != "--comments" && mode != "--expression") || (argc > 3 && mode == "--comments")) {
    try {
      return run_files(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
      std::cerr << "out of memory\n";
      return kInternalStop;
    }
  }
  if (argc < 3) return usage();
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << argv[2] << ": cannot read the file\n";
    return kBadInput;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (mode == "--expression") {
    vesk::PythonFormatOptions options;
    Output output = Output::Code;
    bool each = false;
    if (!read_options(std::vector<std::string_view>(argv + 3, argv + argc), options, output, each)) return usage();
    try {
      return run_expression(source, options, output, each);
    } catch (const std::bad_alloc&) {
      std::cerr << "out of memory\n";
      return kInternalStop;
    }
  }
  if (argc != 3) return usage();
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
