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
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kInternalStop = 3;

// The kind names, in the order of NodeKind.
constexpr std::string_view kKindNames[] = {
    "ModModule", "ModExpression", "StmtFunctionDef", "StmtClassDef", "StmtReturn", "StmtDelete", "StmtTypeAlias",
    "StmtAssign", "StmtAugAssign", "StmtAnnAssign", "StmtFor", "StmtWhile", "StmtIf", "StmtWith", "StmtMatch",
    "StmtRaise", "StmtTry", "StmtAssert", "StmtImport", "StmtImportFrom", "StmtGlobal", "StmtNonlocal", "StmtExpr",
    "StmtPass", "StmtBreak", "StmtContinue", "StmtIpyEscapeCommand", "ExprBoolOp", "ExprNamed", "ExprBinOp",
    "ExprUnaryOp", "ExprLambda", "ExprIf", "ExprDict", "ExprSet", "ExprListComp", "ExprSetComp", "ExprDictComp",
    "ExprGenerator", "ExprAwait", "ExprYield", "ExprYieldFrom", "ExprCompare", "ExprCall", "ExprFString",
    "ExprTString", "ExprStringLiteral", "ExprBytesLiteral", "ExprNumberLiteral", "ExprBooleanLiteral",
    "ExprNoneLiteral", "ExprEllipsisLiteral", "ExprAttribute", "ExprSubscript", "ExprStarred", "ExprName",
    "ExprList", "ExprTuple", "ExprSlice", "ExprIpyEscapeCommand", "ExceptHandler", "InterpolatedElement",
    "InterpolatedStringLiteralElement", "PatternMatchValue", "PatternMatchSingleton", "PatternMatchSequence",
    "PatternMatchMapping", "PatternMatchClass", "PatternMatchStar", "PatternMatchAs", "PatternMatchOr",
    "TypeParamTypeVar", "TypeParamTypeVarTuple", "TypeParamParamSpec", "InterpolatedStringFormatSpec",
    "PatternArguments", "PatternKeyword", "Comprehension", "Arguments", "Parameters", "Parameter",
    "ParameterWithDefault", "Keyword", "Alias", "WithItem", "MatchCase", "Decorator", "ElifElseClause",
    "TypeParams", "FString", "TString", "StringLiteral", "BytesLiteral", "Identifier",
};
static_assert(std::size(kKindNames) == vesk::kNodeKindCount);

int usage() {
  std::cerr << "usage: pyfmt --comments FILE\n";
  return kBadInput;
}

std::string range_text(vesk::TextRange range) { return vesk::to_string(range); }

// One placed comment, for printing in source order.
struct Placed {
  vesk::TextRange range;
  vesk::LinePosition position;
  const char* run;
  vesk::NodeRef node;
};

// Every node of the tree with comments, in an explicit-stack walk; the
// identifiers of aliases count too (comments can lead or trail them).
std::vector<Placed> placed_comments(const vesk::ModModule& module, const vesk::CommentsMap& map) {
  std::vector<Placed> placed;
  auto collect = [&](vesk::NodeRef node) {
    const vesk::LeadingDanglingTrailing all = map.leading_dangling_trailing(node);
    for (const auto& c : all.leading) placed.push_back({c.range(), c.line_position, "leading", node});
    for (const auto& c : all.dangling) placed.push_back({c.range(), c.line_position, "dangling", node});
    for (const auto& c : all.trailing) placed.push_back({c.range(), c.line_position, "trailing", node});
  };
  std::vector<vesk::NodeRef> stack{vesk::NodeRef(module)};
  while (!stack.empty()) {
    const vesk::NodeRef node = stack.back();
    stack.pop_back();
    collect(node);
    if (const auto* alias = node.get_if<vesk::Alias>()) {
      collect(vesk::NodeRef(alias->name));
      if (alias->asname) collect(vesk::NodeRef(*alias->asname));
    }
    const size_t before = stack.size();
    vesk::append_child_nodes(node, stack);
    std::reverse(stack.begin() + static_cast<ptrdiff_t>(before), stack.end());
  }
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.range.start() < b.range.start(); });
  return placed;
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
  for (const Placed& p : placed_comments(module->syntax, comments.map())) {
    out += range_text(p.range);
    out += p.position == vesk::LinePosition::OwnLine ? " OwnLine " : " EndOfLine ";
    out += p.run;
    out += ' ';
    out += kKindNames[static_cast<size_t>(p.node.kind())];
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
