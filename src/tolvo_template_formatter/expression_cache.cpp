// The provider's answers kept over the passes of one run.
#include "tolvo_template_formatter/expression_cache.h"

#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/python_provider.h"
#include "vesk_support/word_loads.h"

namespace tolvo::template_formatter {
namespace {

// The bytes of a word of at most 8 bytes as one number (little-endian
// order, zero-filled).
constexpr uint64_t packed_word(std::string_view word) {
  uint64_t out = 0;
  for (size_t i = 0; i < word.size(); ++i) out |= uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
  return out;
}

// Whether the word of `size` bytes packed as `packed_word` packs it is a
// Python keyword, hard or soft. Keywords are 2 to 8 bytes long; each length
// has a few, compared as numbers.
bool is_python_keyword(uint64_t packed, size_t size) {
  static constexpr uint64_t k2[] = {packed_word("as"), packed_word("if"), packed_word("in"), packed_word("is"),
                                    packed_word("or")};
  static constexpr uint64_t k3[] = {packed_word("and"), packed_word("def"), packed_word("del"),
                                    packed_word("for"), packed_word("not"), packed_word("try")};
  static constexpr uint64_t k4[] = {packed_word("None"), packed_word("True"), packed_word("case"),
                                    packed_word("elif"), packed_word("else"), packed_word("from"),
                                    packed_word("lazy"), packed_word("pass"), packed_word("type"),
                                    packed_word("with")};
  static constexpr uint64_t k5[] = {packed_word("False"), packed_word("async"), packed_word("await"),
                                    packed_word("break"), packed_word("class"), packed_word("match"),
                                    packed_word("raise"), packed_word("while"), packed_word("yield")};
  static constexpr uint64_t k6[] = {packed_word("assert"), packed_word("except"), packed_word("global"),
                                    packed_word("import"), packed_word("lambda"), packed_word("return")};
  static constexpr uint64_t k7[] = {packed_word("finally")};
  static constexpr uint64_t k8[] = {packed_word("continue"), packed_word("nonlocal")};
  std::span<const uint64_t> keywords;
  switch (size) {
    case 2: keywords = k2; break;
    case 3: keywords = k3; break;
    case 4: keywords = k4; break;
    case 5: keywords = k5; break;
    case 6: keywords = k6; break;
    case 7: keywords = k7; break;
    case 8: keywords = k8; break;
    default: return false;
  }
  for (const uint64_t keyword : keywords)
    if (keyword == packed) return true;
  return false;
}

// What a byte may be in a dotted name: a letter or "_", a digit, or
// neither.
enum class NameByte : uint8_t { Other, Start, Digit };

constexpr std::array<NameByte, 256> kNameBytes = [] {
  std::array<NameByte, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') table[c] = NameByte::Start;
    if (c >= '0' && c <= '9') table[c] = NameByte::Digit;
  }
  return table;
}();

// `text` without its spaces around when it is a name or a chain of
// attributes of names written without blanks (ASCII, no keyword): the
// provider prints such a text as written, at every width. None otherwise.
// The text is read forward once: a word is packed for the keyword test once
// it ends, and the first space ends the name, after which only spaces may
// follow (most texts that are no name are refused at their first bytes).
std::optional<std::string_view> plain_dotted_name(std::string_view text) {
  const size_t size = text.size();
  size_t begin = 0;
  while (begin < size && text[begin] == ' ') ++begin;
  size_t word = begin;  // where the word being read starts
  size_t i = begin;
  for (;; ++i) {
    if (i < size) {
      const NameByte kind = kNameBytes[static_cast<unsigned char>(text[i])];
      if (kind == NameByte::Start || (kind == NameByte::Digit && i != word)) continue;
      if (text[i] != '.' && text[i] != ' ') return std::nullopt;
    }
    const size_t length = i - word;
    if (length == 0) return std::nullopt;
    if (length <= 8) {
      if (is_python_keyword(vesk::head_word(text.data() + word, length), length)) return std::nullopt;
    }
    if (i == size || text[i] == ' ') break;
    word = i + 1;
  }
  for (size_t rest = i; rest < size; ++rest)
    if (text[rest] != ' ') return std::nullopt;
  return text.substr(begin, i - begin);
}

}  // namespace

void ExpressionCache::start_key(std::string& key, Query query, std::string_view newline) {
  key.clear();
  key.push_back(static_cast<char>(query));
  // The newline is "\n", "\r\n" or "\r": its length and first byte tell them apart.
  key.push_back(static_cast<char>(newline.size()));
  key.push_back(newline.empty() ? '\0' : newline.front());
}

ExpressionCache::Answers* ExpressionCache::find(Query query, std::string_view text, std::string_view newline) {
  start_key(key_, query, newline);
  key_.append(text);
  const auto found = answers_.find(std::string_view(key_));
  return found == answers_.end() ? nullptr : &found->second;
}

ExpressionCache::Answers* ExpressionCache::find_shape(std::string_view text, std::string_view newline) {
  start_key(shape_key_, Query::Shape, newline);
  // Each line after the first without its opening spaces and tabs, each line
  // break ("\r\n", a lone "\r" or "\n") written as "\n", as the provider
  // reads it; deep indentation is passed eight spaces at a time.
  static constexpr char kEightSpaces[] = "        ";
  for (size_t line = 0;;) {
    const size_t end = text.find_first_of("\r\n", line);
    if (end == std::string_view::npos) {
      shape_key_.append(text.substr(line));
      break;
    }
    shape_key_.append(text.substr(line, end - line)).push_back('\n');
    line = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    while (line + 8 <= text.size() && std::memcmp(text.data() + line, kEightSpaces, 8) == 0) line += 8;
    while (line < text.size() && (text[line] == ' ' || text[line] == '\t')) ++line;
  }
  const auto found = answers_.find(std::string_view(shape_key_));
  return found == answers_.end() ? nullptr : &found->second;
}

const ExpressionCache::Answer* ExpressionCache::at_width(const Answers* answers, uint64_t width) {
  if (answers == nullptr) return nullptr;
  const Answer* answer = nullptr;
  if (answers->any_width && provider_line_width(width) >= answers->any_width->from_line_width) {
    answer = &*answers->any_width;
  } else {
    for (const WidthAnswer& kept : answers->exact)
      if (kept.width == width) answer = &kept.answer;
  }
  if (answer != nullptr) ++hits_;
  return answer;
}

// `key_` still holds the key of the `find` before: the provider calls in
// between do not use this cache.
ExpressionCache::Answers& ExpressionCache::answers_for(std::string_view key) {
  return answers_.try_emplace(std::pmr::string(key, &arena_)).first->second;
}

const ExpressionCache::Answer& ExpressionCache::keep(Answers* answers, uint64_t width, Answer answer) {
  ++misses_;
  if (answers == nullptr) answers = &answers_for(key_);
  if (!answer.text.empty()) {
    char* kept = static_cast<char*>(arena_.allocate(answer.text.size(), 1));
    std::memcpy(kept, answer.text.data(), answer.text.size());
    answer.text = std::string_view(kept, answer.text.size());
  }
  if (answer.from_line_width == FormattedExpression::kExactWidth) {
    answers->exact.push_front({width, std::move(answer)});
    return answers->exact.front().answer;
  }
  // An answer kept for a wider line is the same text (both fit flat); it
  // now serves from the narrower line width.
  if (!answers->any_width || answer.from_line_width < answers->any_width->from_line_width)
    answers->any_width = std::move(answer);
  return *answers->any_width;
}

std::expected<std::optional<std::string_view>, TemplateFormatFailure> ExpressionCache::format_expression(
    std::string_view text, uint64_t width, std::string_view newline) {
  if (const std::optional<std::string_view> name = plain_dotted_name(text)) return *name;
  const auto answered = [](const Answer& answer) {
    return answer.flag ? std::optional<std::string_view>() : std::optional<std::string_view>(answer.text);
  };
  // A text over lines may share its answer with its re-indented texts.
  const bool over_lines = has_line_break(text);
  Answers* shaped = nullptr;
  if (over_lines) {
    shaped = find_shape(text, newline);
    if (const Answer* known = at_width(shaped, width)) return answered(*known);
  }
  Answers* answers = find(Query::Expression, text, newline);
  if (const Answer* known = at_width(answers, width)) return answered(*known);
  auto formatted = format_python_expression_measured(text, width, newline);
  if (!formatted) {
    ++misses_;
    return std::unexpected(std::move(formatted.error()));
  }
  if (over_lines && formatted->same_when_reindented) answers = shaped != nullptr ? shaped : &answers_for(shape_key_);
  Answer made{std::string_view(), formatted->as_written, formatted->same_from_line_width};
  if (!made.flag) made.text = formatted->text;
  return answered(keep(answers, width, made));
}

bool ExpressionCache::is_suppressed(std::string_view text) {
  // Every comment starts with "#": most texts are answered without a lookup.
  if (text.find('#') == std::string_view::npos) return false;
  Answers* answers = find(Query::Suppressed, text, "");
  if (answers != nullptr && answers->any_width) {
    ++hits_;
    return answers->any_width->flag;
  }
  // Holds at every width.
  return keep(answers, 0, Answer{std::string_view(), is_expression_suppressed(text), 0}).flag;
}

std::expected<std::optional<std::string_view>, TemplateFormatFailure> ExpressionCache::format_cfor(
    std::string_view clause, uint64_t width, std::string_view newline) {
  Answers* answers = find(Query::Cfor, clause, newline);
  const Answer* answer = at_width(answers, width);
  if (answer == nullptr) {
    auto formatted = format_cfor_clause_measured(clause, width, newline);
    if (!formatted) {
      ++misses_;
      return std::unexpected(std::move(formatted.error()));
    }
    Answer made;
    made.flag = !formatted->clause.has_value();
    if (formatted->clause) made.text = *formatted->clause;
    made.from_line_width = formatted->same_from_line_width;
    answer = &keep(answers, width, made);
  }
  if (answer->flag) return std::optional<std::string_view>();
  return std::optional<std::string_view>(answer->text);
}

}  // namespace tolvo::template_formatter
