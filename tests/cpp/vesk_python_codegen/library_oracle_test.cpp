// Every expression of the installed Python library, parsed by our parser and
// printed by the generator, reads back in the interpreter to the tree the
// original text gives (compared as `ast.dump` texts).
//
// library_oracle.py cuts the expressions (every distinct expression of a
// file, as the parser oracle does; a named expression, `yield` and `yield
// from` in parentheses) and reads the generated texts back. Left out, and
// counted, are the texts that cannot read back alike by design:
//   - a string value holding a surrogate, which our parser decodes to U+FFFD;
//   - an f-string whose printed fields hold its own quote (three of them for
//     a triple-quoted one) or a backslash: the generator prints strings in
//     fields with their own quotes and escapes, which the interpreter's older
//     f-string rules do not read;
//   - a self-documenting field (`{x + 1=}`) whose printed expression differs
//     from the recorded one: the generator writes the recorded text around
//     the printed expression, so the text shown with the value differs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_codegen/generator.h"
#include "vesk_python_parser/parser.h"

#ifndef VESK_GENERATOR_LIBRARY_ORACLE_SCRIPT
#error "VESK_GENERATOR_LIBRARY_ORACLE_SCRIPT must name library_oracle.py"
#endif

namespace vesk {
namespace {

std::string run_oracle(const std::string& arguments) {
  return tolvo_test::python_output("'" VESK_GENERATOR_LIBRARY_ORACLE_SCRIPT "' " + arguments);
}

// The lines of `text`, split at their tabs.
std::vector<std::vector<std::string>> tab_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string>& fields = lines.emplace_back();
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  return lines;
}

bool needs_parentheses(const PyExpr& expr) {
  return expr.is<ExprNamed>() || expr.is<ExprYield>() || expr.is<ExprYieldFrom>();
}

// What a walk over a generated tree finds in its f-strings.
struct FieldScan {
  // A field's expression text holds the quote of an enclosing f-string part
  // (its triple quote, for a triple-quoted part) or a backslash.
  bool unreadable = false;
  // The recorded texts of the self-documenting fields, in source order.
  std::vector<std::string> debug_texts;
};

// Walks `root` (parsed from `source`). The expression of a field, and of
// every field nested in its format specifier, is checked against the nearest
// enclosing f-string part; a field inside a string inside a field lies within
// the outer field's text, so the outer part's check covers it.
FieldScan scan_fields(const PyExpr& root, std::string_view source) {
  FieldScan scan;
  struct Item {
    NodeRef node;
    const FString* part;
  };
  std::vector<Item> stack{{NodeRef(root), nullptr}};
  std::vector<NodeRef> children;
  while (!stack.empty()) {
    auto [node, part] = stack.back();
    stack.pop_back();
    if (const FString* f = node.get_if<FString>()) part = f;
    const InterpolatedElement* field = node.get_if<InterpolatedElement>();
    if (field && part) {
      if (field->debug_text) scan.debug_texts.emplace_back(field->debug_text->text());
      const TextRange range = field->expression->range();
      const std::string_view text = source.substr(range.start(), range.length());
      const char quote = part->flags.quote_style() == QuoteStyle::Double ? '"' : '\'';
      const std::string closing(part->flags.triple_quoted() ? 3 : 1, quote);
      if (text.find('\\') != std::string_view::npos || text.find(closing) != std::string_view::npos)
        scan.unreadable = true;
    }
    children.clear();
    append_child_nodes(node, children);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, part});
  }
  return scan;
}

// What a run of the oracle found.
struct Tally {
  size_t total = 0;
  // Left out: see the top of the file.
  size_t surrogates = 0;
  size_t unreadable = 0;
  size_t self_documenting = 0;
  size_t compared = 0;
  size_t equal = 0;
  size_t failures = 0;
};

// Why a generated text is left out of the comparison. Texts left out are
// read back too, and must fail as the reason says.
enum class LeftOut : uint8_t { No, Unreadable, SelfDocumenting };

// Runs the oracle over the expressions of every `step`th file below `root`.
Tally run_generator_oracle(const std::string& root, unsigned long step) {
  Tally tally;
  auto fail = [&](const std::string& why) {
    if (++tally.failures <= 10) ADD_FAILURE() << why;
  };
  struct Printed {
    std::string source;
    std::string text;
    LeftOut left_out;
  };
  std::vector<Printed> printed;
  std::string compare_input;
  for (const auto& fields : tab_lines(run_oracle("segments '" + root + "' " + std::to_string(step)))) {
    if (fields.size() != 2) {
      fail("library_oracle.py segments wrote a line of " + std::to_string(fields.size()) + " fields");
      continue;
    }
    ++tally.total;
    if (fields[1] == "s") {
      ++tally.surrogates;
      continue;
    }
    std::string source = tolvo_test::from_hex(fields[0]);
    const auto parsed = parse_python_expression(source);
    if (!parsed) {
      fail("our parser rejects " + source + ": " + to_string(parsed.error()));
      continue;
    }
    const PyExpr& original = *parsed->syntax.body;
    std::string text = expression_to_source(original);
    if (needs_parentheses(original)) text = "(" + text + ")";
    const auto reparsed = parse_python_expression(text);
    if (!reparsed) {
      fail("our parser rejects the generated " + text + " (from " + source + "): " + to_string(reparsed.error()));
      continue;
    }
    const FieldScan scan = scan_fields(*reparsed->syntax.body, text);
    LeftOut left_out = LeftOut::No;
    if (scan.unreadable) {
      left_out = LeftOut::Unreadable;
      ++tally.unreadable;
    } else if (scan.debug_texts != scan_fields(original, source).debug_texts) {
      left_out = LeftOut::SelfDocumenting;
      ++tally.self_documenting;
    } else {
      ++tally.compared;
    }
    compare_input += fields[0] + '\t' + tolvo_test::to_hex(text) + '\n';
    printed.push_back({std::move(source), std::move(text), left_out});
  }

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vesk_generator_library_" + std::to_string(getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << compare_input;
  const auto verdicts = tab_lines(run_oracle("compare '" + path.string() + "'"));
  std::filesystem::remove(path);
  if (verdicts.size() != printed.size()) {
    fail("library_oracle.py compare answered " + std::to_string(verdicts.size()) + " of " +
         std::to_string(printed.size()) + " lines");
    return tally;
  }
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const Printed& p = printed[i];
    const bool equal = verdicts[i][0] == "=";
    const bool unreadable = !equal && verdicts[i].size() == 3 && verdicts[i][2].starts_with("SyntaxError");
    const std::string shown = "\nsource:    " + p.source + "\ngenerated: " + p.text;
    switch (p.left_out) {
      case LeftOut::No:
        if (equal)
          ++tally.equal;
        else
          fail(shown + "\n  source tree:    " + verdicts[i].at(1) + "\n  generated tree: " + verdicts[i].at(2));
        break;
      case LeftOut::Unreadable:
        if (!unreadable) fail("left out as unreadable, but the interpreter reads it:" + shown);
        break;
      case LeftOut::SelfDocumenting:
        if (equal || unreadable) fail("left out for a reprinted self-documenting field, but reads back alike:" + shown);
        break;
    }
  }
  return tally;
}

// Each reason for leaving a text out, on a file of its own.
TEST(GeneratorLibraryOracle, LeavesOutExactlyWhatCannotReadBackAlike) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vesk_generator_fixture_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::ofstream(root / "fixture.py", std::ios::binary) << R"py(s = '\ud800'
a = f"{'''it's'''}"
b = f"""{'''a
b'''}"""
c = f'{x+1=}'
d = f'{x = }'
e = f"{'a'!r:>{w}}" + (x := 1)
)py";
  const Tally tally = run_generator_oracle(root.string(), 1);
  std::filesystem::remove_all(root);
  EXPECT_EQ(tally.failures, 0u);
  EXPECT_EQ(tally.surrogates, 1u);
  // `"""it's"""` inside f"...", and `'''a\nb'''` inside f"""...""".
  EXPECT_EQ(tally.unreadable, 2u);
  // `x + 1=`, where the source shows `x+1=`.
  EXPECT_EQ(tally.self_documenting, 1u);
  EXPECT_EQ(tally.equal, tally.compared);
  EXPECT_GT(tally.compared, 12u);
}

TEST(GeneratorLibraryOracle, LibraryExpressionsReadBackToTheSameTree) {
  const std::optional<std::string> root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "the Python library is not installed";
  // Every 8th file: 27000 of the 214000 expressions of a Debian 3.11, in a
  // few seconds (most of them CPython's).
  const unsigned long step = tolvo_test::oracle_step(8);
  const Tally tally = run_generator_oracle(*root, step);
  std::cout << "library expressions (every " << step << " files): " << tally.total << ", compared "
            << tally.compared << ", equal " << tally.equal << "; left out: " << tally.surrogates
            << " with surrogates, " << tally.unreadable << " with f-string fields the interpreter cannot read, "
            << tally.self_documenting << " with reprinted self-documenting fields\n";
  EXPECT_EQ(tally.failures, 0u);
  EXPECT_GT(tally.compared, 200000u / step);
}

}  // namespace
}  // namespace vesk
