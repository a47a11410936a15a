// Parsing the test notation for documents.
#include "document_builder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>

namespace vesk_test {
namespace {

using vesk::FormatElement;
using vesk::GroupId;
using vesk::TagKind;
using E = FormatElement;

// Turns a compact text notation into the format elements that tests use as input. A single
// left-to-right scan skips blanks, then reads a quoted text, a bracket or a word and appends the
// result to the innermost open bracket. Closing a bracket folds what it collected into one shared
// or best-fitting element of the level below. Start and end tags look their names up in one common
// table. Unknown words and tags are reported as gtest failures and the scan goes on.
struct TagName {
  std::string_view name;
  TagKind kind;
};
// Both start_tag and end_tag search this table. A kind that carries data also needs its own case
// in start_tag's switch.
constexpr TagName kTags[] = {
    {"indent", TagKind::Indent},        {"align", TagKind::Align},
    {"dedent", TagKind::Dedent},        {"group", TagKind::Group},
    {"cgroup", TagKind::ConditionalGroup}, {"if", TagKind::ConditionalContent},
    {"ifbreaks", TagKind::IndentIfGroupBreaks}, {"fill", TagKind::Fill},
    {"entry", TagKind::Entry},          {"suffix", TagKind::LineSuffix},
    {"verbatim", TagKind::Verbatim},    {"label", TagKind::Labelled},
    {"fitsexp", TagKind::FitsExpanded}, {"bfe", TagKind::BestFittingEntry},
    {"bfp", TagKind::BestFitParenthesize},
};

// The whole text has to be digits: `12x` stops before the end and an empty text is an error, so
// both fail the test. A numeric argument missing from a tag arrives here empty and fails the same
// way.
uint64_t number(std::string_view text) {
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << "not a number: " << text;
  return value;
}

vesk::PrintMode print_mode(std::string_view text) {
  EXPECT_TRUE(text == "flat" || text == "expanded") << "not a print mode: " << text;
  return text == "flat" ? vesk::PrintMode::Flat : vesk::PrintMode::Expanded;
}

// A start tag: name, then optional "#id", then ":arg" parts, then optional "!".
E start_tag(std::string_view body) {
  bool bang = false;
  // The bang has to go first: left in place, `fitsexp#3:flat!` would yield the mode `flat!`.
  if (!body.empty() && body.back() == '!') {
    bang = true;
    body.remove_suffix(1);
  }
  std::vector<std::string_view> args;
  size_t colon;
  // Peels arguments off from the right and inserts each in front, which restores their written
  // order. `verbatim:2:5` gives {5}, then {2, 5}, and leaves `verbatim` in body.
  while ((colon = body.rfind(':')) != std::string_view::npos) {
    args.insert(args.begin(), body.substr(colon + 1));
    body = body.substr(0, colon);
  }
  GroupId id = GroupId::None;
  if (size_t hash = body.find('#'); hash != std::string_view::npos) {
    id = static_cast<GroupId>(number(body.substr(hash + 1)));
    body = body.substr(0, hash);
  }
  // An absent argument reads as an empty text. Dedent then means one level, while number and
  // print_mode fail the test.
  const auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string_view(); };
  const auto group_mode = bang ? vesk::GroupMode::Expand : vesk::GroupMode::Flat;
  for (const TagName& tag : kTags) {
    if (tag.name != body) continue;
    switch (tag.kind) {
      case TagKind::Align:
        return E::start_align(static_cast<uint8_t>(number(arg(0))));
      case TagKind::Dedent:
        return E::start_dedent(arg(0) == "root" ? vesk::DedentMode::ToRoot : vesk::DedentMode::OneLevel);
      case TagKind::Group:
        return E::start_group(id, group_mode);
      case TagKind::ConditionalGroup:
        return E::start_conditional_group({id, print_mode(arg(0))}, group_mode);
      case TagKind::ConditionalContent:
        return E::start_conditional_content({id, print_mode(arg(0))});
      case TagKind::IndentIfGroupBreaks:
        return E::start_indent_if_group_breaks(id);
      case TagKind::LineSuffix:
        return E::start_line_suffix(static_cast<uint32_t>(number(arg(0))));
      case TagKind::Verbatim:
        return E::start_verbatim(static_cast<uint32_t>(number(arg(0))), static_cast<uint32_t>(number(arg(1))));
      case TagKind::Labelled:
        return E::start_labelled(number(arg(0)));
      case TagKind::FitsExpanded:
        if (args.empty()) return E::start_fits_expanded(std::nullopt, bang);
        return E::start_fits_expanded(vesk::Condition{id, print_mode(arg(0))}, bang);
      case TagKind::BestFitParenthesize:
        return E::start_best_fit_parenthesize(id);
      default:
        return E::start(tag.kind);
    }
  }
  ADD_FAILURE() << "unknown tag: " << body;
  return E::space();
}

// Takes the bare name only; an id or argument inside an end tag makes it unknown.
E end_tag(std::string_view name) {
  for (const TagName& tag : kTags)
    if (tag.name == name) return E::end(tag.kind);
  ADD_FAILURE() << "unknown end tag: " << name;
  return E::space();
}

// A static text is as wide as its byte count, which would be wrong for a tab, a line break or a
// multi-byte character.
bool needs_owned(std::string_view text) {
  // The cast matters where char is signed: byte 0xC3 would be -61 and never reach 0x80.
  for (char c : text)
    if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The open brackets: a shared list, or a best-fitting element whose
// variants are collected one by one.
struct Open {
  char bracket;
  std::vector<E> elements;
  std::vector<E> variants;  // best fitting: the finished variants with their entry tags
  vesk::BestFittingMode mode = vesk::BestFittingMode::FirstLineFits;
};

void finish_variant(Open& open) {
  open.variants.push_back(E::start(TagKind::BestFittingEntry));
  for (E& e : open.elements) open.variants.push_back(std::move(e));
  open.variants.push_back(E::end(TagKind::BestFittingEntry));
  // Moved-from elements stay in the vector, so without the clear the next variant would begin with
  // them.
  open.elements.clear();
}

}  // namespace

std::vector<vesk::FormatElement> build_document(std::string_view notation, std::string_view source,
                                                uint8_t tab_width) {
  std::vector<Open> stack(1);
  size_t i = 0;
  while (i < notation.size()) {
    const char c = notation[i];
    if (c == ' ' || c == '\n') {
      ++i;
      continue;
    }
    std::vector<E>& out = stack.back().elements;
    if (c == '"' || (c == 'o' && i + 1 < notation.size() && notation[i + 1] == '"')) {
      const bool owned = c == 'o';
      i += owned ? 2 : 1;
      std::string text;
      while (i < notation.size() && notation[i] != '"') {
        if (notation[i] == '\\' && i + 1 < notation.size()) {
          const char escaped = notation[++i];
          text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        } else {
          text += notation[i];
        }
        ++i;
      }
      ++i;
      if (owned || needs_owned(text)) {
        out.push_back(E::owned_text(text, vesk::text_width(text, tab_width)));
      } else {
        // Static texts borrow: keep the text alive for the test's run.
        static std::vector<std::unique_ptr<std::string>> keep;
        // Holding each string through a pointer keeps its characters in place when the vector
        // grows; a short string stored directly would move together with its bytes.
        keep.push_back(std::make_unique<std::string>(text));
        out.push_back(E::static_text(*keep.back()));
      }
      continue;
    }
    if (c == '[' || c == '{') {
      Open open{c, {}, {}, vesk::BestFittingMode::FirstLineFits};
      ++i;
      if (c == '{' && i < notation.size() && notation[i] == '*') {
        open.mode = vesk::BestFittingMode::EveryLineFits;
        ++i;
      }
      // The push may reallocate the stack and leave `out` dangling, so nothing may use it before
      // the next round.
      stack.push_back(std::move(open));
      continue;
    }
    if (c == '|' || c == ']' || c == '}') {
      ++i;
      // The bottom entry is the document itself and can't be closed. A `|` needs an open `{`, so
      // inside `[ ]` it counts as unbalanced.
      if (stack.size() < 2 || stack.back().bracket != (c == ']' ? '[' : '{')) {
        ADD_FAILURE() << "unbalanced '" << c << "' in " << notation;
        return {};
      }
      if (c == '|') {
        finish_variant(stack.back());
        continue;
      }
      Open done = std::move(stack.back());
      stack.pop_back();
      if (c == ']') {
        stack.back().elements.push_back(E::shared(vesk::SharedElements(std::move(done.elements))));
      } else {
        // The last variant has no `|` after it, so the closing brace finishes it. Two variants of
        // one element each give six elements: start, content, end, twice.
        finish_variant(done);
        stack.back().elements.push_back(E::best_fitting(std::move(done.variants), done.mode));
      }
      continue;
    }
    // A word runs to the next blank, so a bracket that follows a word needs a space before it.
    const size_t end = notation.find_first_of(" \n", i);
    const std::string_view word = notation.substr(i, end == std::string_view::npos ? notation.size() - i : end - i);
    i += word.size();
    if (word == "_") {
      out.push_back(E::space());
    } else if (word == "line") {
      out.push_back(E::line(vesk::LineMode::SpaceOrBreak));
    } else if (word == "soft") {
      out.push_back(E::line(vesk::LineMode::Soft));
    } else if (word == "hard") {
      out.push_back(E::line(vesk::LineMode::Hard));
    } else if (word == "empty") {
      out.push_back(E::line(vesk::LineMode::Empty));
    } else if (word == "expand") {
      out.push_back(E::expand_enclosing());
    } else if (word == "flush") {
      out.push_back(E::flush_line_suffixes());
    } else if (word.starts_with('@')) {
      out.push_back(E::source_marker(static_cast<vesk::TextSize>(number(word.substr(1)))));
    } else if (word.starts_with("slice:")) {
      const std::string_view range = word.substr(6);
      const size_t dots = range.find("..");
      const auto start = static_cast<vesk::TextSize>(number(range.substr(0, dots)));
      // For `slice:3..8`, dots is 1, which gives 3 and 8 and a width measured over five bytes of
      // source. A start beyond the end of source makes substr throw.
      const auto stop = static_cast<vesk::TextSize>(number(range.substr(dots + 2)));
      const vesk::SourceCodeSlice slice{start, stop};
      out.push_back(E::source_code_slice(slice, vesk::text_width(source.substr(start, stop - start), tab_width)));
    } else if (word.starts_with("</") && word.ends_with('>')) {
      // Tested before start tags because an end tag also begins with `<`. `</group>` has 8
      // characters; taking 5 from position 2 leaves `group`.
      out.push_back(end_tag(word.substr(2, word.size() - 3)));
    } else if (word.starts_with('<') && word.ends_with('>')) {
      out.push_back(start_tag(word.substr(1, word.size() - 2)));
    } else {
      ADD_FAILURE() << "unknown word '" << word << "' in " << notation;
    }
  }
  EXPECT_EQ(stack.size(), 1u) << "unclosed bracket in " << notation;
  return std::move(stack.front().elements);
}

}  // namespace vesk_test
