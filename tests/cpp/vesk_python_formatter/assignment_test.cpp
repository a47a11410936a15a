// Assignment-like statements: the shapes offered for the value (and the part
// left of the operator), parts formatted once and shared by every shape, and
// the statements' errors.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vesk_formatter/document_dump.h"
#include "vesk_python_formatter/statement/assignment.h"
#include "vesk_python_formatter/statement/statement.h"
#include "format_fixture.h"

namespace {

using format_test::Parsed;

struct Written {
  std::vector<vesk::FormatElement> document;
  uint64_t memoized_fills = 0;
  std::string error;
};

Written write_statement(const Parsed& p, size_t index = 0) {
  EXPECT_TRUE(p.error.empty()) << p.source << ": " << p.error;
  vesk::PyFormatState state(p.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  Written out;
  if (auto result = vesk::format_statement(f, p.statement(index)); !result)
    out.error = vesk::display_text(result.error());
  out.memoized_fills = state.memoized_fills;
  out.document = buffer.take_elements();
  return out;
}

const vesk::FormatElement* find_best_fitting(std::span<const vesk::FormatElement> elements) {
  for (const vesk::FormatElement& e : elements)
    if (e.is(vesk::ElementKind::BestFitting)) return &e;
  return nullptr;
}

// The entries of a best-fitting element, each without its entry tags.
std::vector<std::span<const vesk::FormatElement>> variants_of(const vesk::FormatElement& best_fitting) {
  std::vector<std::span<const vesk::FormatElement>> out;
  const std::span<const vesk::FormatElement> all = best_fitting.variants();
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].is_start(vesk::TagKind::BestFittingEntry)) start = i + 1;
    if (all[i].is_end_tag() && all[i].tag_kind() == vesk::TagKind::BestFittingEntry)
      out.push_back(all.subspan(start, i - start));
  }
  return out;
}

// A short picture of one shape: each shared (memoized) part as a letter given
// in order of first appearance over the whole element, texts as written, a
// space as " ", a group printed expanded as "{...}", a line suffix (an inline
// comment) as "K"; other tags and soft lines are left out.
class ShapeWriter {
 public:
  std::string shape(std::span<const vesk::FormatElement> elements) {
    std::string out;
    int suffix_depth = 0;
    std::vector<bool> expanded;
    for (const vesk::FormatElement& e : elements) {
      if (e.is(vesk::ElementKind::Shared)) {
        if (suffix_depth == 0) out += letter(e.shared_identity());
      } else if (e.is_start(vesk::TagKind::LineSuffix)) {
        if (suffix_depth++ == 0) out += 'K';
      } else if (e.is_end_tag() && e.tag_kind() == vesk::TagKind::LineSuffix) {
        --suffix_depth;
      } else if (suffix_depth > 0) {
        continue;
      } else if (e.is_start(vesk::TagKind::Group)) {
        expanded.push_back(e.group_mode() == vesk::GroupMode::Expand);
        if (expanded.back()) out += '{';
      } else if (e.is_end_tag() && e.tag_kind() == vesk::TagKind::Group) {
        if (expanded.back()) out += '}';
        expanded.pop_back();
      } else if (e.is(vesk::ElementKind::Space)) {
        out += ' ';
      } else if (e.is(vesk::ElementKind::StaticText) || e.is(vesk::ElementKind::SourceCodeSlice)) {
        out += "'";
        out += text_of(e);
        out += "'";
      }
    }
    return out;
  }

  explicit ShapeWriter(std::string_view source) : source_(source) {}

 private:
  std::string text_of(const vesk::FormatElement& e) const {
    if (e.is(vesk::ElementKind::SourceCodeSlice)) return std::string(source_.substr(e.slice().start, e.slice().end - e.slice().start));
    return std::string(e.text());
  }
  char letter(const void* identity) {
    auto [it, inserted] = letters_.emplace(identity, static_cast<char>('A' + letters_.size()));
    return it->second;
  }

  std::string_view source_;
  std::map<const void*, char> letters_;
};

struct ShapesCase {
  const char* source;
  const char* shapes;  // "first line: ..." or "all lines: ...", shapes joined by " | "
};

std::string shapes_of(const Parsed& p) {
  const Written written = write_statement(p);
  if (!written.error.empty()) return "error: " + written.error;
  const vesk::FormatElement* best = find_best_fitting(written.document);
  if (best == nullptr) return "no best fitting";
  ShapeWriter writer(p.source);
  std::string out = best->best_fitting_mode() == vesk::BestFittingMode::FirstLineFits ? "first line:" : "all lines:";
  const char* separator = " ";
  for (const auto& variant : variants_of(*best)) {
    out += separator + writer.shape(variant);
    separator = " | ";
  }
  return out;
}

TEST(AssignmentValue, ShapesOfferedInOrder) {
  const ShapesCase cases[] = {
      // Target and value, a call: one line, the value's own brackets, the
      // value in added parentheses, the target broken. A and B are the
      // target and the value, each formatted once.
      {"x[i] = f(a)\n", "first line: A '=' B | A '=' {B} | A '=' '('{B}')' | {A} '=' B"},
      // Another value that takes inline comments: three shapes.
      {"x[i] = y  # c\n", "first line: A '=' 'y'K | A '=' '('{'y'K}')' | {A} '=' 'y'K"},
      // A joined concatenation, value only: joined, joined in parentheses,
      // one part per line in parentheses (C).
      {"x = 'a' 'b'\n", "all lines: A | {'('A')'} | {'('B')'}"},
      // ... and with a target that may break: six shapes.
      {"x[i] = 'a' 'b'\n",
       "all lines: A '=' B | A '=' '('{B}')' | A '=' '('{C}')' | {A} '=' B | "
       "{A} '=' '('{B}')' | {A} '=' '('{C}')'"},
      // An f-string whose field spans lines, value only: flat, flat in
      // parentheses, its own layout (written for that shape alone).
      {"x = f'{\ny\n}'\n", "all lines: A | {'('A')'} | 'f''\"''{''y''}''\"'"},
      // ... and with a target that may break.
      {"x[i] = f'{\ny\n}'\n",
       "all lines: A '=' B | A '=' '('{B}')' | A '=' C | {A} '=' B | "
       "{A} '=' '('{B}')' | {A} '=' C"},
      // A target that already breaks (magic trailing comma) leaves only the
      // shapes with the target broken.
      {"x[a, b,] = 'a' 'b'\n",
       "all lines: {A} '=' B | {A} '=' '('{B}')' | {A} '=' '('{C}')'"},
      {"x[a, b,] = f'{\ny\n}'\n", "all lines: {A} '=' B | {A} '=' '('{B}')' | {A} '=' C"},
      // ... and for any other value writes it after the target without a
      // best-fitting element.
      {"x[a, b,] = f(a)\n", "no best fitting"},
      // A value whose comments need parentheses, and a plain value, need
      // no shapes either.
      {"x[i] = (  # c\n    f(a)\n)\n", "no best fitting"},
      {"x = a + b\n", "no best fitting"},
  };
  for (const ShapesCase& c : cases) {
    Parsed p(c.source, vesk::Mode::Module);
    EXPECT_EQ(shapes_of(p), c.shapes) << c.source;
  }
}

TEST(AssignmentValue, EachPartIsFormattedOnceAndSharedByEveryShape) {
  const std::string call = format_test::repeated("x[i] = f(a", ", a", 9'999, ")\n");
  Parsed p(call, vesk::Mode::Module);
  const Written written = write_statement(p);
  ASSERT_EQ(written.error, "");
  // The target and the value, once each.
  EXPECT_EQ(written.memoized_fills, 2u);
  const vesk::FormatElement* best = find_best_fitting(written.document);
  ASSERT_NE(best, nullptr);
  // Every shape holds the one value list (the last shared element of each).
  std::vector<const void*> values;
  for (const auto& variant : variants_of(*best)) {
    const void* last = nullptr;
    for (const vesk::FormatElement& e : variant) {
      if (e.is(vesk::ElementKind::Shared)) last = e.shared_identity();
    }
    values.push_back(last);
  }
  ASSERT_EQ(values.size(), 4u);
  for (const void* value : values) EXPECT_EQ(value, values.front());

  // A joined concatenation with a target: target, value and parts.
  Parsed joined("x[i] = 'a' 'b'\n", vesk::Mode::Module);
  EXPECT_EQ(write_statement(joined).memoized_fills, 3u);
}

TEST(AssignmentStatement, ChainWritesItsMiddleTargetInBreakingParentheses) {
  Parsed p("a = b = c = d\n", vesk::Mode::Module);
  const Written written = write_statement(p);
  ASSERT_EQ(written.error, "");
  const std::string dump = vesk::dump_document(written.document, p.source);
  // `b` stands between parentheses that print only when its group breaks;
  // `c` is the left part of the last layout, which writes no such group.
  const size_t b = dump.find("\"b\"");
  const size_t c = dump.find("\"c\"");
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  const std::string before_b = dump.substr(0, b);
  EXPECT_NE(before_b.find("StartConditionalContent"), std::string::npos) << dump;
  EXPECT_EQ(dump.substr(0, dump.find("\"a\"")).find("StartConditionalContent"), std::string::npos) << dump;
  const std::string between = dump.substr(b, c - b);
  EXPECT_NE(between.find("StaticText(\")\")"), std::string::npos) << dump;
}

TEST(AssignmentStatement, AssignmentWithoutTargetsIsASyntaxError) {
  Parsed p("a = 1\n", vesk::Mode::Module);
  ASSERT_TRUE(p.error.empty());
  auto& assign = *const_cast<vesk::StmtAssign*>(p.statement().get_if<vesk::StmtAssign>());
  assign.targets = vesk::ThinList<vesk::PyExpr>();
  const Written written = write_statement(p);
  EXPECT_EQ(written.error, "syntax error: Expected at least on assignment target");
}

}  // namespace
