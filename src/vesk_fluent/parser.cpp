// The Fluent Syntax 1.0 parser: recursive descent over the bytes of one
// shared source, with the nesting limit bounding the depth of its calls.
//
// The parser reads bytes: every character the grammar names is ASCII, and no
// byte of a multi-byte UTF-8 sequence is, so every slice it cuts falls on a
// character boundary. A line ends at LF or CR LF; a lone CR is a character.
#include "vesk_fluent/parser.h"

#include <algorithm>
#include <array>
#include <expected>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "vesk_fluent/identifier_scan.h"
#include "vesk_fluent/producible_text.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"
#include "vesk_unicode/utf8_decode.h"


namespace vesk::fluent {
namespace {

constexpr int kEof = -1;

using detail::identifier_end;
using detail::is_alpha;
using detail::is_digit;

// Why a production failed; the entry then becomes Junk. Where it failed,
// and the value its error names, wait in the parser (see Parser::fail), so
// that a production's result is a byte or two handed back in a register
// instead of a record with a string that every caller must destroy.
struct Failure {
  ParseErrorKind kind;
};

template <class T>
using Parsed = std::expected<T, Failure>;

// Named arguments of one call are checked for repeats by a scan while they
// are few and through a set beyond that.
constexpr size_t kLinearNameCheck = 8;

// The line feeds of `text` followed by a byte that may start an entry (a
// letter, "-" or "#"): with the text's start, where its entries can begin
// (comments of several lines count each line).
size_t entry_lines(std::string_view text) { return detail::count_entry_line_starts(text); }

// About what the tree of a source of `size` bytes takes, generously: a
// tree takes some 10 bytes per source byte.
size_t tree_room(size_t size) {
  return size >= TreeArena::kChunkBytes / 16 ? TreeArena::kChunkBytes : 16 * size + 256;
}

// The room for entries a parse of a text of `size` bytes makes: one more
// than its `entry_lines`, bounded for texts of many short lines.
size_t entry_room(size_t size, size_t entry_lines) { return std::min(entry_lines + 1, size / 16 + 16); }

class Parser {
 public:
  Parser(const SharedSourceSlice& source, uint32_t nesting_limit, bool note_references)
      : base_(source.base()), limit_(nesting_limit) {
    note_references_ = note_references;
    source.text();  // checks the slice's invariants
    storage_ = std::make_shared<TreeStorage>(source.buffer(), base_, tree_room(source.size()));
    source_ = &storage_->source();
    if (source_->data() != nullptr) text_ = std::string_view(source_->data(), source_->size());
    begin_ = source.start() - base_;
    end_ = source.end() - base_;
    arena_ = storage_->arena();
  }

  // What a parse gives: the tree, cut from the storage's arena, and the errors.
  struct Output {
    std::shared_ptr<TreeStorage> storage;
    Resource resource;
    std::vector<ParseError> errors;
    std::vector<PatternReference> references;
    std::vector<size_t> reference_ends;
  };

  // The whole source, making room for `entries_expected` entries.
  Output run(size_t entries_expected) {
    const SourceRange whole{base_ + begin_, base_ + end_};
    return run_ranges({&whole, 1}, entries_expected);
  }

  // Parses each of `ranges` (absolute offsets, rising, inside the source)
  // as a source of its own, into one tree, making room for
  // `entries_expected` entries.
  Output run_ranges(std::span<const SourceRange> ranges, size_t entries_expected) {
    Resource resource{List<Entry>(arena_)};
    std::vector<ParseError> errors;
    resource.entries.reserve(entries_expected);
    if (note_references_) {
      // Most entries have a pattern or two with a reference or two.
      references_.reserve(entries_expected);
      reference_ends_.reserve(entries_expected);
    }
    for (const SourceRange& range : ranges) {
      begin_ = range.start - base_;
      end_ = range.end - base_;
      parse_entries(resource.entries, errors);
    }
    return Output{std::move(storage_), std::move(resource), std::move(errors), std::move(references_),
                  std::move(reference_ends_)};
  }

  // The entries of [begin_, end_), appended to `entries`, their errors to
  // `errors`.
  void parse_entries(List<Entry>& entries, std::vector<ParseError>& errors) {
    pos_ = skip_blank_block(begin_, nullptr);
    // A `#` comment directly followed by another entry: it belongs to that
    // entry when the entry is a message or a term. It waits in its place
    // among the entries, at `pending`.
    size_t pending = SIZE_MAX;
    while (pos_ < end_) {
      const size_t entry_start = pos_;
      const size_t references_before = references_.size();
      const size_t reference_ends_before = reference_ends_.size();
      const uint32_t numbers_before = next_number_;
      depth_ = 0;
      // Each entry is built where it stays.
      // Made as Junk, which costs nothing to replace: the entry's parser
      // puts the node it reads in its place.
      Entry& e = entries.emplace_back(Junk{});
      Parsed<void> parsed = parse_entry(e);
      if (parsed && pos_ < end_) {
        if (is_eol(pos_)) {
          pos_ = eol_end(pos_);
        } else {
          parsed = fail(pos_, ParseErrorKind::kExpectedToken, "\n");
        }
      }
      if (!parsed) {
        // Junk keeps no pattern: its numbers and references are given back.
        references_.resize(references_before);
        reference_ends_.resize(reference_ends_before);
        next_number_ = numbers_before;
        e = junk(entry_start, parsed.error(), errors);
      }
      size_t blank_lines = 0;
      pos_ = skip_blank_block(pos_, &blank_lines);

      const size_t index = entries.size() - 1;
      if (pending != SIZE_MAX) {
        OptionalBox<Comment>* attach_to = nullptr;
        if (auto* message = std::get_if<Message>(&e.value)) {
          attach_to = &message->comment;
        } else if (auto* term = std::get_if<Term>(&e.value)) {
          attach_to = &term->comment;
        }
        const size_t comment_index = std::exchange(pending, SIZE_MAX);
        if (attach_to != nullptr) {
          // Moved, never assigned: the comment keeps its arena list.
          attach_to->emplace(arena_, std::move(std::get<CommentEntry>(entries[comment_index].value).comment));
          entries[comment_index] = std::move(e);
          entries.pop_back();
          continue;
        }
      }
      const auto* comment = std::get_if<CommentEntry>(&entries[index].value);
      if (comment != nullptr && comment->level == CommentLevel::kComment && blank_lines == 0 && pos_ < end_) {
        pending = index;
      }
    }
  }

 private:
  // ---- characters and blanks -------------------------------------------

  int at(size_t i) const { return i < end_ ? static_cast<unsigned char>(text_[i]) : kEof; }

  // Asked at nearly every byte of a pattern: kept inline.
  [[gnu::always_inline]] bool is_eol(size_t i) const {
    const int c = at(i);
    return c == '\n' || (c == '\r' && at(i + 1) == '\n');
  }

  // The offset after the line break at `i`.
  size_t eol_end(size_t i) const { return i + (text_[i] == '\r' ? 2 : 1); }

  // Where the line holding `i` ends: its break, or the end of the source.
  size_t line_end(size_t i) const {
    size_t n = find_byte(text_, i, end_, '\n');
    if (n < end_ && n > i && text_[n - 1] == '\r') --n;
    return n;
  }

  size_t skip_blank_inline(size_t i) const {
    while (at(i) == ' ') ++i;
    return i;
  }

  // Skips spaces and line breaks (LF, CR LF).
  [[gnu::always_inline]] size_t skip_blank(size_t i) const {
    while (i < end_) {
      const char c = text_[i];
      if (c == ' ' || c == '\n') {
        ++i;
      } else if (c == '\r' && i + 1 < end_ && text_[i + 1] == '\n') {
        i += 2;
      } else {
        break;
      }
    }
    return i;
  }

  // Skips whole blank lines (spaces up to a line break), counting them, and
  // spaces up to the end of the source; stops at the start of any other line.
  size_t skip_blank_block(size_t i, size_t* lines) const {
    for (;;) {
      const size_t m = skip_blank_inline(i);
      if (is_eol(m)) {
        i = eol_end(m);
        if (lines != nullptr) ++*lines;
      } else if (m >= end_) {
        return m;
      } else {
        return i;
      }
    }
  }

  // The start of the first line after `i` (which is at a line break or the
  // end) that is not blank, or the end of the source.
  size_t peek_blank_block(size_t i) const {
    for (;;) {
      const size_t m = skip_blank_inline(i);
      if (is_eol(m)) {
        i = eol_end(m);
        continue;
      }
      return m >= end_ ? m : i;
    }
  }

  // Whether the line starting at `k` goes on a pattern: a placeable after
  // any indent, or indented text not starting with "}", ".", "[" or "*".
  bool is_value_continuation(size_t k) const {
    const size_t m = skip_blank_inline(k);
    const int c = at(m);
    if (c == '{') return true;
    if (m == k || c == kEof) return false;
    return c != '}' && c != '.' && c != '[' && c != '*';
  }

  SharedSourceSlice slice(size_t from, size_t to) const {
    return SharedSourceSlice::borrowed(*source_, base_ + from, base_ + to);
  }

  // The byte `c` at pos_, stepped over; its absence is an error, built out
  // of line.
  [[gnu::always_inline]] Parsed<void> expect(char c) {
    if (at(pos_) != static_cast<unsigned char>(c)) [[unlikely]] return expected_token(c);
    ++pos_;
    return {};
  }

  [[gnu::noinline]] std::unexpected<Failure> expected_token(char c) {
    return fail(pos_, ParseErrorKind::kExpectedToken, std::string_view(&c, 1));
  }

  // A failure at `pos`, whose error names `value` (when its kind names
  // one); the place and the value are kept for `junk`. Out of line: a
  // failure is rare, and its callers stay small.
  [[gnu::noinline, gnu::cold]] std::unexpected<Failure> fail(size_t pos, ParseErrorKind kind,
                                                             std::string_view value = {}) {
    failure_pos_ = pos;
    failure_end_ = 0;
    failure_value_.assign(value);
    return std::unexpected(Failure{kind});
  }

  // A failure whose error covers [pos, end) rather than the one character
  // at `pos`.
  [[gnu::noinline, gnu::cold]] std::unexpected<Failure> fail_range(size_t pos, size_t end, ParseErrorKind kind) {
    auto failure = fail(pos, kind);
    failure_end_ = end;
    return failure;
  }

  // ---- entries ------------------------------------------------------------

  // The entry at pos_, into `out` (a new one).
  Parsed<void> parse_entry(Entry& out) {
    const int c = at(pos_);
    if (c == '#') return comment(out);
    if (c == '-') return term(out);
    if (is_alpha(c)) return message(out);
    return fail(pos_, ParseErrorKind::kExpectedCharRange, "a-zA-Z");
  }

  // Turns the entry that started at `entry_start` and failed into Junk up to
  // the next line that may start an entry, and records its error.
  Entry junk(size_t entry_start, Failure failure, std::vector<ParseError>& errors) {
    size_t error_pos = failure_pos_;
    size_t i = error_pos;
    // Resume from the last line break before the error when it lies inside
    // the entry, so that a line starting an entry there is not skipped.
    const size_t last_break = rfind_byte(text_, begin_, std::min(error_pos, end_), '\n');
    if (last_break != std::string_view::npos && entry_start < last_break) i = last_break;
    while (i < end_) {
      const size_t n = find_byte(text_, i, end_, '\n');
      if (n >= end_) {
        i = end_;
        break;
      }
      i = n + 1;
      if (detail::starts_entry_line(at(i))) break;
    }
    error_pos = std::min(error_pos, i);
    size_t error_end = error_pos;
    if (failure_end_ > error_pos && error_pos == failure_pos_) {
      error_end = std::min(failure_end_, end_);
    } else if (error_pos < end_) {
      const uint32_t length = utf8_sequence_length(static_cast<unsigned char>(text_[error_pos]));
      error_end = std::min(end_, error_pos + std::max<size_t>(length, 1));
    }
    errors.push_back(ParseError{base_ + error_pos, base_ + error_end, failure.kind, std::move(failure_value_)});
    failure_value_.clear();
    pos_ = i;
    return Entry{Junk{slice(entry_start, i)}};
  }

  Parsed<void> comment(Entry& out) {
    size_t level = 0;
    while (level < 3 && at(pos_ + level) == '#') ++level;
    std::vector<SharedSourceSlice>& lines = comment_lines_;
    lines.clear();
    for (;;) {
      const size_t p = pos_ + level;
      if (p >= end_ || is_eol(p)) {
        lines.push_back(slice(p, p));
        pos_ = p;
      } else {
        if (at(p) != ' ') return fail(p, ParseErrorKind::kExpectedToken, " ");
        const size_t e = line_end(p + 1);
        lines.push_back(slice(p + 1, e));
        pos_ = e;
      }
      if (pos_ >= end_) break;
      // The next line goes on the comment when it has as many hashes,
      // followed by a space or the end of its line.
      const size_t next = eol_end(pos_);
      size_t hashes = 0;
      while (hashes < level && at(next + hashes) == '#') ++hashes;
      const size_t after = next + hashes;
      if (hashes != level || !(at(after) == ' ' || is_eol(after) || after >= end_)) break;
      pos_ = next;
    }
    const CommentLevel kind = level == 1 ? CommentLevel::kComment
                              : level == 2 ? CommentLevel::kGroup
                                           : CommentLevel::kResource;
    out.value.emplace<CommentEntry>(kind, Comment{take_list(lines)});
    return {};
  }

  // The lists of a new entry's node come from the arena, so that the lists
  // moved into them are taken over whole, never copied to the heap.
  Parsed<void> message(Entry& out) {
    Message& message = out.value.emplace<Message>(Identifier{}, std::nullopt, List<Attribute>(arena_), std::nullopt);
    message.id = TOLVO_TRY(identifier());
    pos_ = skip_blank_inline(pos_);
    TOLVO_TRY_VOID(expect('='));
    Pattern& value = message.value.emplace(List<PatternElement>(arena_));
    if (TOLVO_TRY(maybe_pattern(value))) {
      number(value);
    } else {
      message.value.reset();
    }
    TOLVO_TRY_VOID(attribute_list(message.attributes));
    if (!message.value && message.attributes.empty()) {
      return fail(pos_, ParseErrorKind::kExpectedMessageField, message.id.name.text());
    }
    return {};
  }

  Parsed<void> term(Entry& out) {
    Term& term = out.value.emplace<Term>(Identifier{}, Pattern{List<PatternElement>(arena_)}, List<Attribute>(arena_),
                                         std::nullopt);
    ++pos_;  // the hyphen
    term.id = TOLVO_TRY(identifier());
    pos_ = skip_blank_inline(pos_);
    TOLVO_TRY_VOID(expect('='));
    if (!TOLVO_TRY(maybe_pattern(term.value))) {
      return fail(pos_, ParseErrorKind::kExpectedTermField, term.id.name.text());
    }
    number(term.value);
    TOLVO_TRY_VOID(attribute_list(term.attributes));
    return {};
  }

  // The attributes after an entry's value, into `out` (its empty list),
  // where they stay: each is put in its place before its value is read
  // into it.
  Parsed<void> attribute_list(List<Attribute>& out) {
    for (;;) {
      const size_t p = skip_blank(pos_);
      if (at(p) != '.') return {};
      pos_ = p + 1;
      Attribute& attribute = out.emplace_back(TOLVO_TRY(identifier()), Pattern{List<PatternElement>(arena_)});
      pos_ = skip_blank_inline(pos_);
      TOLVO_TRY_VOID(expect('='));
      if (!TOLVO_TRY(maybe_pattern(attribute.value))) return fail(pos_, ParseErrorKind::kExpectedValue);
      number(attribute.value);
    }
  }

  // ---- patterns -----------------------------------------------------------

  // Gives `pattern`, an entry's value or attribute just read, the next
  // number; the references read since the pattern before are its own.
  // Beyond the numbers a pattern can hold, patterns stay unnumbered.
  void number(Pattern& pattern) {
    if (next_number_ == kUnnumberedPattern) return;
    pattern.index = next_number_++;
    if (note_references_) reference_ends_.push_back(references_.size());
  }

  [[gnu::always_inline]] void note(PatternReference::Kind kind, const Identifier& id,
                                   const std::optional<Identifier>& attribute) {
    if (note_references_)
      references_.push_back(PatternReference{kind, view(id), attribute ? view(*attribute) : std::string_view()});
  }

  // The text of an identifier the parser has just cut, without its checks.
  std::string_view view(const Identifier& id) const {
    return std::string_view(text_.data() + (id.name.start() - base_), id.name.size());
  }

  // A pattern starting on this line after blanks, or on a later indented
  // line, into `out` (a new pattern whose list, from the arena, is empty):
  // true when there is one, false (`out` left empty) when neither follows.
  // The caller puts `out` where it stays first: a pattern read into a
  // local and moved into its node would have its list read back as a whole
  // just after its parts were written, which stalls the processor.
  Parsed<bool> maybe_pattern(Pattern& out) {
    const size_t p = skip_blank_inline(pos_);
    if (p < end_ && !is_eol(p)) {
      pos_ = p;
      if (single_line_text(p, out)) return true;
      TOLVO_TRY_VOID(pattern(false, out));
      return true;
    }
    const size_t k = peek_blank_block(p);
    if (is_value_continuation(k)) {
      pos_ = k;
      TOLVO_TRY_VOID(pattern(true, out));
      return true;
    }
    return false;
  }

  // The most common pattern, read without the working lists: text from `p`
  // to the end of its line, no brace in it and no line going on after it.
  // False, and `out` left empty, when the pattern has another shape (or
  // trims to nothing); it is then read in full. Puts into `out` the tree
  // `pattern(false, out)` gives.
  bool single_line_text(size_t p, Pattern& out) {
    const size_t e = text_end(p);
    if (e < end_ && text_[e] != '\n' && text_[e] != '\r') return false;  // a brace
    if (e < end_ && is_value_continuation(peek_blank_block(e))) return false;
    size_t trimmed = e;
    while (trimmed > p && (text_[trimmed - 1] == ' ' || text_[trimmed - 1] == '\r')) --trimmed;
    if (trimmed == p) return false;
    out.elements.reserve(1);
    out.elements.push_back(PatternElement{TextElement{slice(p, trimmed)}});
    pos_ = e;
    return true;
  }

  // Appends the text [from, to) to the element before it when that one is
  // text ending at `from`, else as a new element.
  void append_text(std::vector<PatternElement>& elements, size_t from, size_t to) const {
    if (!elements.empty()) {
      if (auto* text = std::get_if<TextElement>(&elements.back().value); text && text->value.end() == base_ + from) {
        text->value.set_range(text->value.start(), base_ + to);
        return;
      }
    }
    elements.push_back(PatternElement{TextElement{slice(from, to)}});
  }

  // The end of the text starting at `p`: the next brace or line break.
  size_t text_end(size_t p) const {
    size_t e = find_any_byte(text_, p, end_, '{', '}', '\n');
    if (e < end_ && text_[e] == '\n' && e > p && text_[e - 1] == '\r') --e;
    return e;
  }

  // A pattern from pos_: on the line of its key (`is_block` false) or from
  // the start of an indented line. Every continuation line starts a text
  // element at the line's start, cut to after the common indent at the end.
  Parsed<void> pattern(bool is_block, Pattern& out) {
    // The elements are gathered in the lists of this pattern's nesting
    // level, kept from one pattern to the next, and moved into a vector of
    // the exact size at the end.
    if (pattern_level_ == scratch_.size()) vesk::stop("Fluent patterns nested beyond the nesting limit");
    PatternScratch& scratch = scratch_[pattern_level_];
    ++pattern_level_;
    struct Leave {
      size_t& level;
      ~Leave() { --level; }
    } leave{pattern_level_};
    std::vector<PatternElement>& elements = scratch.elements;
    std::vector<size_t>& line_starts = scratch.line_starts;  // elements that begin at a line's start
    elements.clear();
    line_starts.clear();
    size_t common_indent = SIZE_MAX;
    if (is_block) {
      const size_t p = skip_blank_inline(pos_);
      common_indent = p - pos_;
      line_starts.push_back(elements.size());
      elements.push_back(PatternElement{TextElement{slice(pos_, p)}});
      pos_ = p;
    }
    while (pos_ < end_) {
      if (is_eol(pos_)) {
        const size_t next_line = peek_blank_block(pos_);
        if (!is_value_continuation(next_line)) break;
        size_t q = eol_end(pos_);
        append_text(elements, pos_, q);
        while (q < next_line) {  // blank lines: their breaks only
          const size_t m = skip_blank_inline(q);
          const size_t e = eol_end(m);
          elements.push_back(PatternElement{TextElement{slice(m, e)}});
          q = e;
        }
        const size_t p = skip_blank_inline(next_line);
        common_indent = std::min(common_indent, p - next_line);
        line_starts.push_back(elements.size());
        elements.push_back(PatternElement{TextElement{slice(next_line, p)}});
        pos_ = p;
        continue;
      }
      const int c = at(pos_);
      if (c == '}') return fail(pos_, ParseErrorKind::kUnbalancedClosingBrace);
      if (c == '{') {
        // Made as a placeable, rather than as a default (text) element
        // that is then destroyed to make room for one.
        PatternElement& element = elements.emplace_back(new_placeable());
        TOLVO_TRY_VOID(placeable_at(*std::get_if<Placeable>(&element.value)));
        continue;
      }
      const size_t e = text_end(pos_);
      append_text(elements, pos_, e);
      pos_ = e;
    }
    if (!line_starts.empty()) dedent(elements, line_starts, common_indent);
    trim_end(elements);
    move_list(elements, out.elements);
    return {};
  }

  // Cuts the common indent off the elements that start lines and drops
  // those left empty.
  static void dedent(std::vector<PatternElement>& elements, const std::vector<size_t>& line_starts, size_t indent) {
    size_t kept = 0;
    size_t next = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
      if (next < line_starts.size() && line_starts[next] == i) {
        ++next;
        SharedSourceSlice& text = std::get<TextElement>(elements[i].value).value;
        const uint64_t start = text.start() + indent;
        if (start >= text.end()) continue;
        text.set_range(start, text.end());
      }
      if (kept != i) elements[kept] = std::move(elements[i]);
      ++kept;
    }
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(kept), elements.end());
  }

  // Drops trailing spaces and line breaks from the pattern's last text.
  void trim_end(std::vector<PatternElement>& elements) const {
    while (!elements.empty()) {
      auto* text = std::get_if<TextElement>(&elements.back().value);
      if (text == nullptr) return;
      uint64_t end = text->value.end();
      while (end > text->value.start()) {
        const char c = text_[end - 1 - base_];
        if (c != ' ' && c != '\n' && c != '\r') break;
        --end;
      }
      if (end > text->value.start()) {
        text->value.set_range(text->value.start(), end);
        return;
      }
      elements.pop_back();
    }
  }

  // ---- expressions --------------------------------------------------------

  // The expression parsers below fill the node they are given, which their
  // caller has already placed in the tree: a node is built where it stays
  // instead of being moved up through every level of the descent. After a
  // failure the node holds whatever was read; the entry becomes Junk.

  // `{ expression }` at pos_, into `out` (a new placeable).
  Parsed<void> placeable_at(Placeable& out) {
    if (depth_ >= limit_) return fail(pos_, ParseErrorKind::kNestedTooDeeply);
    ++depth_;
    pos_ = skip_blank(pos_ + 1);
    TOLVO_TRY_VOID(expression_at(*out.expression));
    TOLVO_TRY_VOID(expect('}'));
    --depth_;
    return {};
  }

  // Into `out`, a new expression (which holds an inline expression).
  Parsed<void> expression_at(Expression& out) {
    InlineExpression& selector = std::get<InlineExpression>(out.value);
    const size_t q = TOLVO_TRY(inline_expression(selector));
    if (at(q) == '-' && at(q + 1) == '>') {
      if (const auto* ref = std::get_if<MessageReference>(&selector.value)) {
        return fail(q, ref->attribute ? ParseErrorKind::kMessageAttributeSelector
                                      : ParseErrorKind::kMessageReferenceSelector);
      }
      if (const auto* ref = std::get_if<TermReference>(&selector.value); ref && !ref->attribute) {
        return fail(q, ParseErrorKind::kTermReferenceSelector);
      }
      if (std::holds_alternative<Placeable>(selector.value)) {
        return fail(q, ParseErrorKind::kExpectedSimpleSelector);
      }
      pos_ = skip_blank_inline(q + 2);
      if (pos_ < end_) {
        if (!is_eol(pos_)) return fail(pos_, ParseErrorKind::kExpectedToken, "\n");
        pos_ = eol_end(pos_);
      }
      List<Variant> variants(arena_);
      TOLVO_TRY_VOID(variant_list(variants));
      out.value = SelectExpression{std::move(selector), std::move(variants)};
      return {};
    }
    if (const auto* ref = std::get_if<TermReference>(&selector.value); ref && ref->attribute) {
      return fail(q, ParseErrorKind::kTermAttributePlaceable);
    }
    pos_ = q;
    return {};
  }

  bool is_variant_start(size_t p) const {
    if (at(p) == '*') ++p;
    return at(p) == '[' && at(p + 1) != '[';
  }

  // The variants of a select expression, into `out` (empty), where they
  // stay; most selects have two or three.
  Parsed<void> variant_list(List<Variant>& out) {
    out.reserve(3);
    bool has_default = false;
    pos_ = skip_blank(pos_);
    while (is_variant_start(pos_)) {
      bool is_default = false;
      if (at(pos_) == '*') {
        if (has_default) return fail(pos_, ParseErrorKind::kMultipleDefaultVariants);
        is_default = true;
        ++pos_;
      }
      pos_ = skip_blank(pos_ + 1);  // after "["
      const int c = at(pos_);
      if (c == kEof) return fail(pos_, ParseErrorKind::kExpectedCharRange, "a-zA-Z");
      std::variant<Identifier, NumberLiteral> key;
      if (is_digit(c) || c == '-') {
        key = TOLVO_TRY(number());
      } else {
        key = TOLVO_TRY(identifier());
      }
      pos_ = skip_blank(pos_);
      TOLVO_TRY_VOID(expect(']'));
      Variant& variant = out.emplace_back(std::move(key), Pattern{List<PatternElement>(arena_)}, is_default);
      if (!TOLVO_TRY(maybe_pattern(variant.value))) return fail(pos_, ParseErrorKind::kExpectedValue);
      has_default = has_default || is_default;
      if (pos_ < end_) {
        if (!is_eol(pos_)) return fail(pos_, ParseErrorKind::kExpectedToken, "\n");
        pos_ = eol_end(pos_);
      }
      pos_ = skip_blank(pos_);
    }
    if (!has_default) return fail(pos_, ParseErrorKind::kMissingDefaultVariant);
    return {};
  }

  // An inline expression, into `out` (a new one); a "(" after it (other
  // than a call's own) is a callee the grammar does not allow. Gives the
  // offset after the blanks that follow it, where each caller reads on.
  Parsed<size_t> inline_expression(InlineExpression& out) {
    TOLVO_TRY_VOID(inline_expression_body(out));
    const size_t q = skip_blank(pos_);
    if (at(q) == '(') return fail(q, ParseErrorKind::kCalleeNotAllowed);
    return q;
  }

  Parsed<void> inline_expression_body(InlineExpression& out) {
    const int c = at(pos_);
    if (c == '{') return placeable_at(out.value.emplace<Placeable>(new_placeable()));
    if (c == '"' || is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) return literal(out);
    if (c == '$') {
      ++pos_;
      const VariableReference& ref = out.value.emplace<VariableReference>(TOLVO_TRY(identifier()));
      note(PatternReference::Kind::kVariable, ref.id, std::nullopt);
      return {};
    }
    if (c == '-') {
      ++pos_;
      TermReference& ref = out.value.emplace<TermReference>(TOLVO_TRY(identifier()));
      if (at(pos_) == '.') {
        ++pos_;
        ref.attribute = TOLVO_TRY(identifier());
      }
      note(PatternReference::Kind::kTerm, ref.id, ref.attribute);
      const size_t q = skip_blank(pos_);
      if (at(q) == '(') {
        pos_ = q;
        return call_arguments(ref.arguments.emplace(arena_, new_arguments()));
      }
      return {};
    }
    if (is_alpha(c)) {
      Identifier id = TOLVO_TRY(identifier());
      const size_t q = skip_blank(pos_);
      if (at(q) == '(') {
        // Only a name of upper-case letters, digits, "_" and "-" is called.
        if (!is_callee_name(view(id))) return fail_range(id.name.start() - base_, pos_, ParseErrorKind::kCalleeNotAllowed);
        pos_ = q;
        FunctionReference& call = out.value.emplace<FunctionReference>(std::move(id), new_arguments());
        return call_arguments(call.arguments);
      }
      MessageReference& ref = out.value.emplace<MessageReference>(std::move(id), std::nullopt);
      if (at(pos_) == '.') {
        ++pos_;
        ref.attribute = TOLVO_TRY(identifier());
      }
      note(PatternReference::Kind::kMessage, ref.id, ref.attribute);
      return {};
    }
    return fail(pos_, ParseErrorKind::kExpectedInlineExpression);
  }

  // `( arguments )` at pos_, into `out` (new, empty). The arguments are
  // parsed where they stay, in the lists of `out`, each first made room
  // for one item: most calls have one positional argument and at most one
  // named.
  Parsed<void> call_arguments(CallArguments& out) {
    if (depth_ >= limit_) return fail(pos_, ParseErrorKind::kNestedTooDeeply);
    ++depth_;
    List<InlineExpression>& positional = out.positional;
    List<NamedArgument>& named = out.named;
    std::optional<std::unordered_set<std::string_view>> names;  // made only for a long list
    pos_ = skip_blank(pos_ + 1);
    while (at(pos_) != ')') {
      size_t name_end = 0;
      if (const size_t colon = argument_colon(pos_, name_end)) {
        if (named.empty()) named.reserve(1);
        NamedArgument& argument = named.emplace_back(Identifier{slice(pos_, name_end)}, InlineExpression());
        pos_ = skip_blank(colon + 1);
        TOLVO_TRY_VOID(literal(argument.value));
        const std::string_view text = view(argument.name);
        if (is_repeated_name(named, names, text)) return fail(pos_, ParseErrorKind::kDuplicateArgument, text);
      } else {
        if (positional.empty()) positional.reserve(1);
        pos_ = TOLVO_TRY(inline_expression(positional.emplace_back()));
        // Only a plain message reference may name an argument.
        if (at(pos_) == ':') return fail(pos_, ParseErrorKind::kExpectedToken, ")");
        if (!named.empty()) return fail(pos_, ParseErrorKind::kPositionalAfterNamed);
      }
      pos_ = skip_blank(pos_);
      if (at(pos_) != ',') break;
      pos_ = skip_blank(pos_ + 1);
    }
    TOLVO_TRY_VOID(expect(')'));
    out.end = base_ + pos_;
    --depth_;
    return {};
  }

  // Where the ":" of the argument at `p` is when the argument is named (an
  // identifier, then blanks and the ":"), its name then ending at
  // `name_end`; else 0.
  size_t argument_colon(size_t p, size_t& name_end) const {
    if (!is_alpha(at(p))) return 0;
    name_end = identifier_end(text_.data(), p + 1, end_);
    const size_t colon = skip_blank(name_end);
    return at(colon) == ':' ? colon : 0;
  }

  // Whether `name`, the last of `named`, repeats an earlier one; records
  // the names in `names` once the list is long enough for the set to pay.
  static bool is_repeated_name(const List<NamedArgument>& named,
                               std::optional<std::unordered_set<std::string_view>>& names, std::string_view name) {
    const size_t earlier = named.size() - 1;
    if (earlier < kLinearNameCheck) {
      for (size_t i = 0; i < earlier; ++i) {
        if (named[i].name.name.text() == name) return true;
      }
      return false;
    }
    if (!names) {
      names.emplace();
      for (size_t i = 0; i < earlier; ++i) names->insert(named[i].name.name.text());
    }
    return !names->insert(name).second;
  }

  // The items of a working list moved into a list of the arena of exactly
  // their number, which a list grown by doubling would not give: the arena
  // keeps every block a list leaves behind. Leaves `items` empty.
  template <class T>
  List<T> take_list(std::vector<T>& items) {
    List<T> out(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()), arena_);
    items.clear();
    return out;
  }
  // The same into `out`, an empty list of the arena that is already in its
  // place.
  template <class T>
  void move_list(std::vector<T>& items, List<T>& out) {
    out.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
  }

  // A new placeable whose expression is cut from the arena.
  Placeable new_placeable() { return Placeable{Box<Expression>(arena_)}; }

  // New, empty call arguments whose lists are cut from the arena.
  CallArguments new_arguments() {
    return CallArguments{List<InlineExpression>(arena_), List<NamedArgument>(arena_), 0};
  }

  // A string or number literal, into `out`.
  Parsed<void> literal(InlineExpression& out) {
    const int c = at(pos_);
    if (is_digit(c) || (c == '-' && is_digit(at(pos_ + 1)))) {
      out.value.emplace<NumberLiteral>(TOLVO_TRY(number()));
      return {};
    }
    if (c == '"') {
      out.value.emplace<StringLiteral>(TOLVO_TRY(string_literal()));
      return {};
    }
    return fail(pos_, ParseErrorKind::kExpectedLiteral);
  }

  Parsed<void> digits() {
    if (!is_digit(at(pos_))) return fail(pos_, ParseErrorKind::kExpectedCharRange, "0-9");
    while (is_digit(at(pos_))) ++pos_;
    return {};
  }

  Parsed<NumberLiteral> number() {
    const size_t start = pos_;
    if (at(pos_) == '-') ++pos_;
    TOLVO_TRY_VOID(digits());
    if (at(pos_) == '.') {
      ++pos_;
      TOLVO_TRY_VOID(digits());
    }
    return NumberLiteral{slice(start, pos_)};
  }

  Parsed<StringLiteral> string_literal() {
    const size_t start = pos_ + 1;
    size_t p = start;
    for (;;) {
      p = find_any_byte(text_, p, end_, '"', '\\', '\n');
      if (p >= end_) return fail(end_, ParseErrorKind::kUnterminatedString);
      const char c = text_[p];
      if (c == '"') break;
      if (c == '\n') return fail(p > start && text_[p - 1] == '\r' ? p - 1 : p, ParseErrorKind::kUnterminatedString);
      const int escaped = at(p + 1);
      if (escaped == '\\' || escaped == '"') {
        p += 2;
        continue;
      }
      if (escaped != 'u' && escaped != 'U') return fail(p + 1, ParseErrorKind::kUnknownEscape);
      const size_t digit_count = escaped == 'u' ? 4 : 6;
      size_t d = p + 2;
      for (size_t i = 0; i < digit_count; ++i, ++d) {
        if (!is_hex_digit(static_cast<char>(at(d)))) {
          size_t written_end = d;
          if (d < end_) {
            written_end += std::max<uint32_t>(utf8_sequence_length(static_cast<unsigned char>(text_[d])), 1);
            written_end = std::min(written_end, end_);
          }
          return fail(d, ParseErrorKind::kInvalidUnicodeEscape, text_.substr(p, written_end - p));
        }
      }
      p = d;
    }
    pos_ = p + 1;
    return StringLiteral{slice(start, p)};
  }

  // Asked for every name: kept inline, so that its result is built where
  // the caller keeps it.
  [[gnu::always_inline]] Parsed<Identifier> identifier() {
    if (!is_alpha(at(pos_))) return fail(pos_, ParseErrorKind::kExpectedCharRange, "a-zA-Z");
    const size_t start = pos_;
    pos_ = identifier_end(text_.data(), start + 1, end_);
    return Identifier{slice(start, pos_)};
  }

  // The working lists of a pattern being parsed, one per level of patterns
  // nested in placeables. A pattern inside another is inside a placeable of
  // it, which the nesting limit counts: the levels are at most one more
  // than the limit.
  struct PatternScratch {
    std::vector<PatternElement> elements;
    std::vector<size_t> line_starts;
  };
  std::array<PatternScratch, kMaxNestingLimit + 1> scratch_;
  size_t pattern_level_ = 0;  // patterns open around pos_
  uint32_t next_number_ = 0;  // of the next value or attribute pattern
  // When noting: the references met so far, and the end of those of each
  // numbered pattern, by its number.
  bool note_references_ = false;
  std::vector<PatternReference> references_;
  std::vector<size_t> reference_ends_;

  // The working list of a comment's lines.
  std::vector<SharedSourceSlice> comment_lines_;

  // Of the last failure (see `fail`): where it was, and the value its error
  // names.
  size_t failure_pos_ = 0;
  size_t failure_end_ = 0;  // past failure_pos_ when the error covers a range
  std::string failure_value_;

  std::shared_ptr<TreeStorage> storage_;
  const SourceBuffer* source_ = nullptr;  // storage_'s, which every slice borrows
  std::pmr::memory_resource* arena_ = nullptr;  // storage_'s
  std::string_view text_;  // the whole buffer; the source is [begin_, end_)
  uint64_t base_;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t pos_ = 0;
  uint32_t limit_;
  uint32_t depth_ = 0;  // placeables and argument lists open around pos_
};

}  // namespace

ParseResult::ParseResult(std::shared_ptr<TreeStorage> storage, Resource resource, std::vector<ParseError> errors)
    : storage(std::move(storage)), resource(std::move(resource)), errors(std::move(errors)), tree_in_arena_(true) {}

ParseResult::ParseResult(Resource resource, std::vector<ParseError> errors)
    : resource(std::move(resource)), errors(std::move(errors)), tree_in_arena_(false) {}

ParseResult::ParseResult(const ParseResult& other)
    : storage(other.storage),
      resource(other.resource),
      errors(other.errors),
      pattern_references(other.pattern_references),
      pattern_reference_ends(other.pattern_reference_ends),
      tree_in_arena_(false) {}

ParseResult::ParseResult(ParseResult&& other) noexcept
    : storage(std::move(other.storage)),
      resource(std::move(const_cast<Resource&>(other.resource))),
      errors(std::move(other.errors)),
      pattern_references(std::move(other.pattern_references)),
      pattern_reference_ends(std::move(other.pattern_reference_ends)),
      tree_in_arena_(other.tree_in_arena_) {}

ParseResult& ParseResult::operator=(const ParseResult& other) {
  if (this != &other) *this = ParseResult(other);
  return *this;
}

ParseResult& ParseResult::operator=(ParseResult&& other) noexcept {
  if (this != &other) {
    this->~ParseResult();
    new (this) ParseResult(std::move(other));
  }
  return *this;
}

ParseResult::~ParseResult() {
  // The parser's tree holds nothing but memory of its arena (nodes, lists,
  // slices that borrow the source), which goes back with the storage.
  if (!tree_in_arena_) std::destroy_at(&resource);
}

ParseResult parse_resource(const SharedSourceSlice& source, uint32_t nesting_limit, bool note_references) {
  if (nesting_limit > kMaxNestingLimit) vesk::stop("Fluent nesting limit above its maximum");
  Parser::Output out =
      Parser(source, nesting_limit, note_references).run(entry_room(source.size(), entry_lines(source.text())));
  ParseResult result(std::move(out.storage), std::move(out.resource), std::move(out.errors));
  result.pattern_references = std::move(out.references);
  result.pattern_reference_ends = std::move(out.reference_ends);
  return result;
}

ParseResult parse_ranges(const SharedSourceSlice& source, std::span<const SourceRange> ranges,
                         uint32_t nesting_limit, bool note_references) {
  if (nesting_limit > kMaxNestingLimit) vesk::stop("Fluent nesting limit above its maximum");
  const std::string_view text = source.text();
  const uint64_t start = source.start();
  // A character starts at every byte other than a continuation byte
  // (10xxxxxx); the end of the source is a boundary too.
  const auto boundary = [&](uint64_t at) {
    return at == source.end() || (static_cast<unsigned char>(text[at - start]) & 0xC0) != 0x80;
  };
  uint64_t last = start;
  for (const SourceRange& range : ranges) {
    if (range.start < last || range.end < range.start || range.end > source.end()) {
      vesk::stop("Fluent source ranges out of order or outside their source");
    }
    if (!boundary(range.start) || !boundary(range.end)) vesk::stop("Fluent source range splits a character");
    last = range.end;
  }
  Parser::Output out = Parser(source, nesting_limit, note_references).run_ranges(ranges, ranges.size());
  ParseResult result(std::move(out.storage), std::move(out.resource), std::move(out.errors));
  result.pattern_references = std::move(out.references);
  result.pattern_reference_ends = std::move(out.reference_ends);
  return result;
}

}  // namespace vesk::fluent
