// The template grammar's rules over the PEG runtime, and its two ways of
// reading bodies: the fast one and the literal one.
//
// Each rule is one member function that calls the runtime with the rule's
// kind and its definition. Pieces (tag_name_char and the like) and silent
// rules made of literals only are written as byte scans: they record no
// attempt and produce no match, so only where they stop matters, and every
// character they stop at is ASCII, which never occurs inside a multi-byte
// character.
//
// The fast reading differs from the literal one only where the literal one
// would repeat work: it finds the end of a raw or text-container body by a
// search for the end tag whose answer is kept, reuses the answers of its
// forward searches, skips the rest of a text-container body once it reaches
// a place from which an earlier reading of the same container kind ran into
// a missing end tag, and nests brace groups on an explicit stack. What the
// literal reading's lookaheads for a body's end record (rules that matched
// inside a candidate end tag) it records once per candidate; everything it
// skips would record again only what the attempt lists already hold. Tests
// compare both readings.
#include "tolvo_template_parser/grammar/template_grammar.h"

#include <algorithm>
#include <array>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tolvo_template_parser/grammar/forward_search.h"
#include "tolvo_template_parser/grammar/peg_state.h"
#include "vesk_source_file/byte_search.h"

namespace tolvo::template_parser {
namespace {

using peg::Atomicity;
using peg::kNotFound;
using peg::TextSize;
using R = TemplateRule;

/// A raw element or one of the four text containers: its rules and tag name.
struct BodyKind {
  R element;
  R start_tag;
  R end_tag;
  R content;
  R body_text;  // unused for the raw element, whose content has no inner matches
  R tag_name;
  std::string_view name;
  bool ignores_case;
};

enum Body : uint8_t { kRaw, kScript, kStyle, kTextarea, kTitle, kBodyCount };

constexpr BodyKind container(R element, std::string_view name) {
  auto at = [element](int i) { return static_cast<R>(static_cast<int>(element) + i); };
  return {element, at(1), at(2), at(3), at(4), at(5), name, true};
}

constexpr std::array<BodyKind, kBodyCount> kBodies = {
    BodyKind{R::html_raw, R::html_raw_start_tag, R::html_raw_end_tag, R::html_raw_content, R::EOI,
             R::html_raw_tag_name, "c-raw", false},
    container(R::html_script, "script"),
    container(R::html_style, "style"),
    container(R::html_textarea, "textarea"),
    container(R::html_title, "title"),
};

/// The classes of a byte that the scans of tags and expressions test, one
/// bit each, so that a byte is judged by one lookup.
enum ByteClass : uint8_t {
  kSpace = 1,         // WHITESPACE: space, tab, LF, CR
  kEndsTagName = 2,   // may end a tag name: WHITESPACE, "/", ">" or the "{" of "{#"
  kEndsAttrName = 4,  // may end an attribute name: WHITESPACE, "=", "/", ">", "<" or the "{" of "{#"
  kExprSpecial = 8,   // read apart in an expression: braces, "#" and quotes
};

constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : std::string_view(" \t\n\r")) classes[c] |= kSpace | kEndsTagName | kEndsAttrName;
  for (unsigned char c : std::string_view("/>{")) classes[c] |= kEndsTagName;
  for (unsigned char c : std::string_view("=/><{")) classes[c] |= kEndsAttrName;
  for (unsigned char c : std::string_view("{}#\"'")) classes[c] |= kExprSpecial;
  return classes;
}();

bool has_class(char c, ByteClass byte_class) { return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0; }
bool is_whitespace(char c) { return has_class(c, kSpace); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// The closing quote of a Python string body, where a backslash takes the
/// character after it. Remembers its last answer like `ForwardSearch`: a
/// query at a body start inside a stretch already scanned lies on the same
/// path (the quote before it was escaped there), so the answer holds.
class StringEnd {
 public:
  /// Each answer notes in `reach`, when given, how far it read (see
  /// `ForwardSearch`).
  StringEnd(std::string_view text, char quote, TextSize* reach) : text_(text), quote_(quote), reach_(reach) {}

  /// Offset of the closing quote of a body starting at `body`, or `kNotFound`.
  TextSize find(TextSize body, bool reuse) {
    if (!(reuse && from_ != kNotFound && from_ <= body && body <= found_)) scan(body);
    if (reach_ != nullptr) {
      const TextSize read = found_ == kNotFound ? static_cast<TextSize>(text_.size()) + 1 : found_ + 1;
      if (*reach_ < read) *reach_ = read;
    }
    return found_;
  }

 private:
  void scan(TextSize body) {
    TextSize p = body, found = kNotFound;
    while (p < text_.size()) {
      char c = text_[p];
      if (c == quote_) {
        found = p;
        break;
      }
      p += c == '\\' && p + 1 < text_.size() ? 2 : 1;
    }
    from_ = body;
    found_ = found;
  }

  std::string_view text_;
  char quote_;
  TextSize* reach_;
  TextSize from_ = kNotFound;
  TextSize found_ = kNotFound;
};

/// The text as the grammar's own scans read it: every byte read through it
/// is noted in the run's reach, in a run that keeps one (`kNotesReach`).
template <bool kNotesReach>
class ReadText {
 public:
  ReadText(std::string_view text, TextSize* reach) : text_(text), reach_(reach) {}

  char operator[](TextSize p) const {
    note(p + 1);
    return text_[p];
  }
  size_t size() const { return text_.size(); }
  std::string_view substr(TextSize p, TextSize n) const {
    note(p + n);
    return text_.substr(p, n);
  }
  /// `peg::utf8_char_length` at `p`, which reads at most the bytes its lead
  /// byte announces.
  uint32_t char_length(TextSize p) const {
    const auto lead = static_cast<unsigned char>(text_[p]);
    note(p + (lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4));
    return peg::utf8_char_length(text_, p);
  }
  /// The bytes, for a scan that notes what it read itself.
  std::string_view bytes() const { return text_; }
  void note(TextSize end) const {
    if constexpr (kNotesReach)
      if (*reach_ < end) *reach_ = end;
  }

 private:
  std::string_view text_;
  TextSize* reach_;
};

/// One run of the grammar. Only a run with a reuse state notes how far its
/// readings looked (`kNotesReach`); the others skip that bookkeeping.
template <bool kNotesReach>
class TemplateGrammar {
  using State = peg::State<R, kNotesReach>;

 public:
  TemplateGrammar(std::string_view text, bool literally, bool record_attempts, GrammarReuse* reuse = nullptr)
      : s_(text, record_attempts),
        text_(text, s_.reach_slot()),
        literally_(literally),
        record_attempts_(record_attempts),
        reuse_(reuse),
        comment_end_(text, "-->", s_.reach_slot()),
        tag_close_(text, ">", s_.reach_slot()),
        template_comment_end_(text, "#}", s_.reach_slot()),
        double_quote_(text, "\"", s_.reach_slot()),
        single_quote_(text, "'", s_.reach_slot()),
        triple_double_(text, "\"\"\"", s_.reach_slot()),
        triple_single_(text, "'''", s_.reach_slot()),
        expression_open_(text, "{{", s_.reach_slot()),
        comment_open_(text, "{#", s_.reach_slot()),
        end_tag_open_(text, "</", s_.reach_slot()),
        cr_(text, "\r", s_.reach_slot()),
        lf_(text, "\n", s_.reach_slot()),
        expression_close_(text, "}}", s_.reach_slot()),
        string_double_(text, '"', s_.reach_slot()),
        string_single_(text, '\'', s_.reach_slot()) {
    VESK_ASSERT(reuse == nullptr || kNotesReach);
  }

  TemplateGrammarResult run(R entry) {
    bool ok = false;
    if (entry == R::template_)
      ok = template_();
    else if (entry == R::fill_data_pattern)
      ok = fill_data_pattern();
    else
      vesk::stop("the template grammar is entered at template or fill_data_pattern only");
    if (reuse_ != nullptr && reuse_->previous != nullptr) return s_.finish(ok, *reuse_->previous, reuse_->stretches);
    return s_.finish(ok);
  }

 private:
  template <class F>
  bool seq(F&& f) {
    return s_.sequence(f);
  }
  bool lit(std::string_view literal) { return s_.literal(literal); }

  /// Moves to the next occurrence of the literal of `search`, or to the end.
  void skip_to(peg::ForwardSearch& search, std::string_view literal) {
    if (literally_)
      s_.skip_to({literal});
    else
      s_.set_pos(search.next_or_end(s_.pos()));
  }

  // WHITESPACE (silent, atomic): one of space, tab, LF, CR.
  bool whitespace() {
    if (!is_whitespace(s_.peek())) return false;
    s_.set_pos(s_.pos() + 1);
    return true;
  }
  void whitespace_run() {
    while (whitespace()) {
    }
  }

  /// Moves past bytes until `stop(offset)` holds or the end; returns whether
  /// it moved.
  template <class Stop>
  bool scan_until(Stop stop) {
    TextSize p = s_.pos();
    while (p < text_.size() && !stop(p)) ++p;
    bool moved = p != s_.pos();
    s_.set_pos(p);
    return moved;
  }
  bool comment_open_at(TextSize p) const { return text_[p] == '{' && p + 1 < text_.size() && text_[p + 1] == '#'; }

  // Document structure.

  bool template_() {
    return s_.compound_atomic_rule(R::template_, [&] {
      return seq([&] {
        s_.repeat([&] {
          if constexpr (kNotesReach)
            if (reuse_ != nullptr) return top_level_element();
          return template_element();
        });
        return eoi();
      });
    });
  }

  /// A top-level template_element of a run with a reuse state: the matches
  /// of a copied stretch that starts here, or the element read anew with
  /// its reach noted.
  bool top_level_element() {
    if (copy_elements()) return true;
    const uint32_t record = s_.record_count();
    s_.reset_reach(0);
    if (!template_element()) return false;
    reuse_->reach->push_back({record, s_.reach()});
    return true;
  }

  /// Copies the matches of the earlier run's elements from the position on,
  /// when it is where one of them started in an unchanged stretch and as
  /// many as were read within the stretch; returns whether it copied any.
  bool copy_elements() {
    const std::span<const UnchangedStretch> stretches = reuse_->stretches;
    if (stretches.empty()) return false;
    const TextSize at = s_.pos();
    const auto new_start = [&](size_t k) { return int64_t{stretches[k].start} + stretches[k].shift; };
    // The last stretch that starts here or before (of two that meet here,
    // the one after the change).
    while (stretch_ + 1 < stretches.size() && new_start(stretch_ + 1) <= int64_t{at}) ++stretch_;
    const UnchangedStretch& stretch = stretches[stretch_];
    const int64_t was = int64_t{at} - stretch.shift;
    if (was < int64_t{stretch.start} || was >= int64_t{stretch.end}) return false;
    const std::vector<ElementReach>& before = *reuse_->previous_reach;
    const auto& records = reuse_->previous->records();
    while (element_ < before.size() && int64_t{records[before[element_].record].start} < was) ++element_;
    if (element_ == before.size() || int64_t{records[before[element_].record].start} != was) return false;
    // A reading may decide on where the text ends without reading the bytes
    // up to it, but never from further away than this.
    constexpr TextSize kEndDistance = 32;
    const bool to_end = stretch_ + 1 == stretches.size();
    const TextSize size = static_cast<TextSize>(reuse_->previous->text().size());
    size_t last = element_;
    while (last < before.size() && records[before[last].record].end <= stretch.end &&
           (to_end || (before[last].reach <= stretch.end && uint64_t{before[last].reach} + kEndDistance <= size)))
      ++last;
    if (last == element_) return false;
    const uint32_t first_record = before[element_].record;
    const uint32_t end_record = records[before[last - 1].record].next;
    const uint32_t base = s_.record_count();
    s_.append_records(std::span(records).subspan(first_record, end_record - first_record), first_record,
                      stretch.shift);
    for (size_t i = element_; i < last; ++i)
      reuse_->reach->push_back({before[i].record - first_record + base,
                                static_cast<TextSize>(int64_t{before[i].reach} + stretch.shift)});
    const auto end = static_cast<TextSize>(int64_t{records[before[last - 1].record].end} + stretch.shift);
    reuse_->copied_bytes += end - at;
    reuse_->copied.push_back({base, s_.record_count(), first_record, stretch.shift});
    s_.set_pos(end);
    element_ = last;
    return true;
  }

  bool eoi() {
    return s_.normal_rule(R::EOI, [&] { return s_.end_of_input(); });
  }

  bool template_element() {
    return s_.normal_rule(R::template_element, [&] {
      // Every markup alternative starts with "<": elsewhere each would fail
      // at once, which matters only to a run that records attempts.
      if (record_attempts_ || s_.peek() == '<') {
        if (!record_attempts_ && !literally_ && plain_tag()) return true;
        if (html_comment() || html_directive() || html_processing_instruction() || html_raw() ||
            html_text_container() || html_tag())
          return true;
      }
      if (!record_attempts_ && !literally_ && plain_expression()) return true;
      return template_expression() || template_comment() || text();
    });
  }

  bool html_comment() {
    if (!s_.rest_starts_with("<!--")) return s_.fail_rule(R::html_comment);
    return s_.normal_rule(R::html_comment, [&] {
      return seq([&] { return lit("<!--") && html_comment_content() && lit("-->"); });
    });
  }

  bool html_comment_content() {
    return s_.atomic_rule(R::html_comment_content, [&] {
      skip_to(comment_end_, "-->");
      return true;
    });
  }

  // The content rules of directives and processing instructions run inside
  // their atomic rule, where a rule neither matches nor records: a search.
  bool html_directive() { return delimited(R::html_directive, "<!", tag_close_, ">"); }
  bool html_processing_instruction() { return delimited(R::html_processing_instruction, "<?", tag_close_, ">"); }

  /// The atomic `rule` open ~ (!close ~ ANY)* ~ close, the middle as one
  /// search (`search` finds `close`).
  bool delimited(R rule, std::string_view open, peg::ForwardSearch& search, std::string_view close) {
    if (!s_.rest_starts_with(open)) return s_.fail_rule(rule);
    return s_.atomic_rule(rule, [&] {
      return seq([&] {
        lit(open);
        skip_to(search, close);
        return lit(close);
      });
    });
  }

  // Raw elements and text containers.

  bool html_raw() {
    // The raw tag's name starts with "c" in this case only; as for text
    // containers, a run that records no attempts need not try it elsewhere.
    if (!record_attempts_) {
      const TextSize at = s_.pos();
      if (at + 1 >= text_.size() || text_[at + 1] != kBodies[kRaw].name[0]) return s_.fail_rule(R::html_raw);
    }
    return s_.normal_rule(R::html_raw, [&] {
      return seq([&] { return body_start_tag(kRaw) && html_raw_content() && body_end_tag(kRaw); });
    });
  }

  bool body_start_tag(Body body) {
    if (s_.peek() != '<') return s_.fail_rule(kBodies[body].start_tag);
    return s_.normal_rule(kBodies[body].start_tag, [&] {
      return seq([&] { return lit("<") && body_tag_name(body) && tag_attributes() && lit(">"); });
    });
  }

  bool body_end_tag(Body body) {
    if (!s_.rest_starts_with("</")) return s_.fail_rule(kBodies[body].end_tag);
    return s_.normal_rule(kBodies[body].end_tag, [&] {
      return seq([&] { return lit("</") && body_tag_name(body) && tag_attributes() && lit(">"); });
    });
  }

  bool body_tag_name(Body body) {
    const BodyKind& kind = kBodies[body];
    char first = s_.peek();
    if (first != kind.name[0] && !(kind.ignores_case && first == kind.name[0] - 'a' + 'A'))
      return s_.fail_rule(kind.tag_name);
    return s_.atomic_rule(kind.tag_name, [&] {
      return kind.ignores_case ? s_.literal_ignoring_ascii_case(kind.name) : lit(kind.name);
    });
  }

  bool html_raw_content() {
    return s_.atomic_rule(R::html_raw_content, [&] {
      if (literally_) {
        // raw_content_char* where raw_content_char = !html_raw_end_tag ~ ANY
        return s_.repeat([&] {
          return seq([&] { return s_.lookahead(false, [&] { return body_end_tag(kRaw); }) && s_.any(); });
        });
      }
      TextSize stop = end_tag_or_end(kRaw, s_.pos());
      record_end_tag_lookaheads(kRaw, s_.pos(), stop);
      s_.set_pos(stop);
      return true;
    });
  }

  bool html_text_container() {
    // Every kind's name starts with "s" or "t" in either case; a run that
    // records no attempts need not try the kinds one by one elsewhere.
    if (!record_attempts_) {
      const TextSize at = s_.pos();
      const char first = at + 1 < text_.size() ? static_cast<char>(text_[at + 1] | 0x20) : '\0';
      if (first != 's' && first != 't') return s_.fail_rule(R::html_text_container);
    }
    return s_.normal_rule(R::html_text_container, [&] {
      return text_container(kScript) || text_container(kStyle) || text_container(kTextarea) ||
             text_container(kTitle);
    });
  }

  bool text_container(Body body) {
    return s_.normal_rule(kBodies[body].element, [&] {
      return seq([&] { return body_start_tag(body) && container_content(body) && body_end_tag(body); });
    });
  }

  bool container_item(Body body) { return template_expression() || template_comment() || container_text(body); }

  bool container_content(Body body) {
    return s_.normal_rule(kBodies[body].content, [&] {
      if (literally_) return s_.repeat([&] { return container_item(body); });
      // Every place an item starts at ("boundary") leads on to the same stop,
      // whichever reading of this container kind got there. Once a reading
      // stops where the end tag is missing, its boundaries are remembered,
      // and a later reading that reaches one of them ends there at once: the
      // container fails either way, dropping what the content matched.
      auto& failed = failed_readings_[body];
      boundaries_.clear();
      TextSize stop = 0;
      bool known_to_fail = false;
      for (;;) {
        TextSize boundary = s_.pos();
        if (auto it = failed.find(boundary); it != failed.end()) {
          stop = it->second.first;
          s_.note_read(it->second.second);
          s_.set_pos(stop);
          known_to_fail = true;
          break;
        }
        boundaries_.push_back(boundary);
        if (!container_item(body)) {
          stop = boundary;
          break;
        }
      }
      if (known_to_fail || !end_tag_at(body, stop))
        for (TextSize boundary : boundaries_) failed.emplace(boundary, std::pair{stop, s_.reach()});
      return true;
    });
  }

  bool container_text(Body body) {
    return s_.atomic_rule(kBodies[body].body_text, [&] {
      if (literally_) {
        // text_char+ where text_char = !(end tag / "{{" / "{#") ~ ANY
        return s_.repeat1([&] {
          return seq([&] {
            return s_.lookahead(false, [&] { return body_end_tag(body) || lit("{{") || lit("{#"); }) && s_.any();
          });
        });
      }
      TextSize start = s_.pos();
      TextSize stop = std::min({expression_open_.next_or_end(start), comment_open_.next_or_end(start),
                                end_tag_or_end(body, start)});
      record_end_tag_lookaheads(body, start, stop);
      if (stop == start) return false;
      s_.set_pos(stop);
      return true;
    });
  }

  /// Whether the end tag of `body` matches at `at`; records nothing.
  bool end_tag_at(Body body, TextSize at) {
    return s_.probe([&] {
      s_.set_pos(at);
      return body_end_tag(body);
    });
  }

  /// What the literal reading's lookaheads for the end of a body record over
  /// [from, to]: at every "</" there the end tag of `body` runs inside the
  /// negative lookahead of the atomic body rule, where the compound-atomic
  /// rules it calls (spacing, spacing_with_whitespace) and the template
  /// comments inside them record their successes as unexpected. Such an
  /// attempt usually lies before attempts the run makes later, but not
  /// always: a candidate whose quoted attribute value holds the real end tag
  /// reaches past it. Each candidate runs once per run; running it again
  /// would record nothing the lists do not already hold.
  void record_end_tag_lookaheads(Body body, TextSize from, TextSize to) {
    // They only record: a run that records nothing skips them.
    if (!record_attempts_) return;
    auto& looked_at = looked_at_[body];
    TextSize resume = s_.pos();
    for (TextSize at = from; at <= to; ++at) {
      at = end_tag_open_.next(at);
      if (at == kNotFound || at > to) break;
      // A candidate without the tag name fails before any rule inside it.
      if (!tag_name_at(body, at + 2) || !looked_at.insert(at).second) continue;
      s_.set_pos(at);
      s_.lookahead(false, [&] { return body_end_tag(body); });
    }
    s_.set_pos(resume);
  }

  /// Whether the tag name of `body` stands at `at`.
  bool tag_name_at(Body body, TextSize at) const {
    const BodyKind& kind = kBodies[body];
    if (text_.size() - at < kind.name.size()) return false;
    for (size_t i = 0; i < kind.name.size(); ++i) {
      char c = text_[at + i];
      if (kind.ignores_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != kind.name[i]) return false;
    }
    return true;
  }

  /// The first offset at or after `from` where the end tag of `body` matches,
  /// or the end of the text. Remembers its last answer per kind.
  TextSize end_tag_or_end(Body body, TextSize from) {
    EndTagSearch& last = end_tags_[body];
    if (last.from != kNotFound && last.from <= from && from <= last.found) {
      s_.note_read(last.reach);
      return last.found;
    }
    TextSize found = static_cast<TextSize>(text_.size());
    for (TextSize at = from;; ++at) {
      at = end_tag_open_.next(at);
      if (at == kNotFound) break;
      if (end_tag_at(body, at)) {
        found = at;
        break;
      }
    }
    last = {from, found, s_.reach()};
    return found;
  }

  // Plain tags: a shortcut of the fast reading.

  /// One attribute of a plain tag as `plain_tag` scanned it.
  struct PlainAttribute {
    TextSize space;       // start of the whitespace before it
    TextSize name;        // start of its name
    TextSize name_end;    // end of its name
    TextSize value;       // start of its quoted value, or `kNotFound`
    TextSize value_end;   // end of the value (after the closing quote)
    bool meta;            // the name starts with "#c-"
  };

  /// The html_tag at the position when it is a start tag or an end tag whose
  /// attributes, if any, are names with quoted values, separated by
  /// whitespace (no template comment, no "/", nothing unquoted), and whose
  /// name begins no raw element or text container: the same matches as the
  /// full rules, written at once after one scan of the tag. Anything else
  /// (or a tag cut short) leaves the position and the matches as they were
  /// and returns false, for the full rules to read.
  /// The first offset from `p` on whose byte a name ends: one of class
  /// `ends` other than a "{" that opens no comment, or the end of the text.
  /// The bytes are read directly and what was read is noted once: every
  /// byte up to the one the scan stops at, and the byte after a "{" (the
  /// furthest any "{" on the way made it look).
  TextSize scan_name(TextSize p, ByteClass ends) const {
    const std::string_view bytes = text_.bytes();
    const auto size = static_cast<TextSize>(bytes.size());
    const TextSize from = p;
    for (; p < size; ++p) {
      const char c = bytes[p];
      if (has_class(c, ends) && (c != '{' || (p + 1 < size && bytes[p + 1] == '#'))) break;
    }
    if (p < size)
      text_.note(bytes[p] == '{' && p + 1 < size ? p + 2 : p + 1);
    else if (p > from)
      text_.note(size);
    return p;
  }

  bool plain_tag() {
    const TextSize at = s_.pos();
    const TextSize size = static_cast<TextSize>(text_.size());
    const bool end_tag = at + 1 < size && text_[at + 1] == '/';
    const TextSize name = at + (end_tag ? 2 : 1);
    if (name >= size || !is_ascii_letter(text_[name])) return false;
    // Raw element and text container names start with "c", "s" or "t".
    const char first = static_cast<char>(text_[name] | 0x20);
    if (!end_tag && (first == 'c' || first == 's' || first == 't') &&
        (tag_name_at(kRaw, name) || tag_name_at(kScript, name) || tag_name_at(kStyle, name) ||
         tag_name_at(kTextarea, name) || tag_name_at(kTitle, name)))
      return false;
    // tag_name_char = !(WHITESPACE / "/" / ">" / "{#") ~ ANY
    TextSize p = name + 1;
    p = scan_name(p, kEndsTagName);
    const TextSize name_end = p;
    plain_attributes_.clear();
    TextSize trailing = kNotFound;  // start of the whitespace before ">"
    for (;;) {
      if (p >= size) return false;
      if (text_[p] == '>') break;
      if (!is_whitespace(text_[p])) return false;
      const TextSize space = p;
      while (p < size && is_whitespace(text_[p])) ++p;
      if (p >= size) return false;
      if (text_[p] == '>') {
        trailing = space;
        break;
      }
      if (end_tag) return false;
      PlainAttribute attribute{space, p, 0, kNotFound, 0, false};
      // attribute_name_char = !(WHITESPACE / "=" / "/" / ">" / "<" / "{#") ~ ANY
      attribute.meta = text_[p] == '#' && p + 3 <= size && text_[p + 1] == 'c' && text_[p + 2] == '-';
      if (attribute.meta) p += 3;
      p = scan_name(p, kEndsAttrName);
      if (p == attribute.name) return false;
      attribute.name_end = p;
      TextSize q = p;
      while (q < size && is_whitespace(text_[q])) ++q;
      if (q < size && text_[q] == '=') {
        ++q;
        while (q < size && is_whitespace(text_[q])) ++q;
        if (q >= size || (text_[q] != '"' && text_[q] != '\'')) return false;
        const TextSize close = (text_[q] == '"' ? double_quote_ : single_quote_).next(q + 1);
        if (close == kNotFound) return false;
        attribute.value = q;
        attribute.value_end = close + 1;
        p = close + 1;
      }
      plain_attributes_.push_back(attribute);
    }
    const TextSize end = p + 1;
    // The matches, in the order and with the spans the full rules give.
    const uint32_t tag = s_.open_match(R::html_tag, at);
    const uint32_t kind = s_.open_match(end_tag ? R::html_end_tag : R::html_start_tag, at);
    s_.add_match(R::html_tag_name, name, name_end);
    for (const PlainAttribute& attribute : plain_attributes_) {
      s_.add_match(R::spacing_with_whitespace, attribute.space, attribute.name);
      const TextSize attribute_end = attribute.value != kNotFound ? attribute.value_end : attribute.name_end;
      const uint32_t whole = s_.open_match(R::html_attribute, attribute.name);
      s_.add_match(attribute.meta ? R::html_meta_attribute_name : R::html_attribute_name, attribute.name,
                   attribute.name_end);
      if (attribute.value != kNotFound) {
        const uint32_t value = s_.open_match(R::html_attribute_value, attribute.name_end);
        s_.add_match(text_[attribute.value] == '"' ? R::double_quoted_value : R::single_quoted_value,
                     attribute.value, attribute.value_end);
        s_.close_match(value, attribute_end);
      }
      s_.close_match(whole, attribute_end);
    }
    if (trailing != kNotFound)
      for (TextSize space = trailing; space < p; ++space) s_.add_match(R::spacing, space, space + 1);
    s_.close_match(kind, end);
    s_.close_match(tag, end);
    s_.set_pos(end);
    return true;
  }

  /// The template_expression at the position when its expression holds no
  /// "#", no brace and no triple-quoted string, and is not blank: the same
  /// matches as the full rules (a python_other_char per character, a string
  /// match per string), written as the expression is scanned. Anything
  /// else leaves the position and the matches as they were and returns
  /// false, for the full rules to read.
  bool plain_expression() {
    const TextSize at = s_.pos();
    const TextSize size = static_cast<TextSize>(text_.size());
    if (at + 1 >= size || text_[at] != '{' || text_[at + 1] != '{') return false;
    TextSize p = at + 2;
    while (p < size && is_whitespace(text_[p])) ++p;
    if (p >= size || text_[p] == '}') return false;
    const typename State::Mark mark = s_.mark();
    const uint32_t expression = s_.open_match(R::template_expression, at);
    const uint32_t body = s_.open_match(R::python_expr, p);
    for (;;) {
      if (p >= size) break;
      const char c = text_[p];
      if (!has_class(c, kExprSpecial)) {
        const TextSize next = p + text_.char_length(p);
        s_.add_match(R::python_other_char, p, next);
        p = next;
        continue;
      }
      if (c == '}') {
        if (p + 1 >= size || text_[p + 1] != '}') break;
        s_.close_match(body, p);
        s_.close_match(expression, p + 2);
        s_.set_pos(p + 2);
        return true;
      }
      if (c == '{' || c == '#') break;
      if (c == '"' || c == '\'') {
        if (text_.substr(p, 3) == (c == '"' ? "\"\"\"" : "'''")) break;
        const TextSize close = (c == '"' ? string_double_ : string_single_).find(p + 1, true);
        if (close == kNotFound) break;
        s_.add_match(c == '"' ? R::python_str_double : R::python_str_single, p, close + 1);
        p = close + 1;
        continue;
      }
    }
    s_.reset(mark);
    return false;
  }

  // Tags and attributes.

  /// (spacing_with_whitespace ~ html_attribute)* ~ spacing*
  bool tag_attributes() {
    // Both spacing rules start with whitespace or "{#": a run that records no
    // attempts need not try them where neither stands, as at the ">" that
    // ends most tags.
    const auto spacing_may_start = [&] {
      return record_attempts_ || is_whitespace(s_.peek()) || (!s_.at_end() && comment_open_at(s_.pos()));
    };
    s_.repeat([&] {
      return spacing_may_start() && seq([&] { return spacing_with_whitespace() && html_attribute(); });
    });
    s_.repeat([&] { return spacing_may_start() && spacing(); });
    return true;
  }

  bool html_tag() {
    return s_.normal_rule(R::html_tag, [&] { return html_start_tag() || html_end_tag() || html_self_closing_tag(); });
  }

  bool html_start_tag() {
    if (s_.peek() != '<') return s_.fail_compound_atomic_rule(R::html_start_tag);
    return s_.compound_atomic_rule(R::html_start_tag, [&] {
      return seq([&] { return lit("<") && html_tag_name() && tag_attributes() && lit(">"); });
    });
  }

  bool html_end_tag() {
    if (!s_.rest_starts_with("</")) return s_.fail_compound_atomic_rule(R::html_end_tag);
    return s_.compound_atomic_rule(R::html_end_tag, [&] {
      return seq([&] { return lit("</") && html_tag_name() && tag_attributes() && lit(">"); });
    });
  }

  bool html_self_closing_tag() {
    if (s_.peek() != '<') return s_.fail_compound_atomic_rule(R::html_self_closing_tag);
    return s_.compound_atomic_rule(R::html_self_closing_tag, [&] {
      return seq([&] { return lit("<") && html_tag_name() && tag_attributes() && lit("/") && lit(">"); });
    });
  }

  bool html_tag_name() {
    if (!is_ascii_letter(s_.peek())) return s_.fail_rule(R::html_tag_name);
    return s_.atomic_rule(R::html_tag_name, [&] {
      s_.set_pos(s_.pos() + 1);
      // tag_name_char = !(WHITESPACE / "/" / ">" / "{#") ~ ANY
      scan_until([&](TextSize p) {
        char c = text_[p];
        return is_whitespace(c) || c == '/' || c == '>' || comment_open_at(p);
      });
      return true;
    });
  }

  bool html_attribute() {
    return s_.normal_rule(R::html_attribute, [&] {
      return seq([&] {
        if (!html_meta_attribute_name() && !html_attribute_name()) return false;
        return s_.optional([&] { return html_attribute_value(); });
      });
    });
  }

  /// attribute_name_char* ; attribute_name_char = !(WHITESPACE / "=" / "/" / ">" / "<" / "{#") ~ ANY
  bool attribute_name_chars() {
    return scan_until([&](TextSize p) {
      char c = text_[p];
      return is_whitespace(c) || c == '=' || c == '/' || c == '>' || c == '<' || comment_open_at(p);
    });
  }

  bool html_meta_attribute_name() {
    return s_.atomic_rule(R::html_meta_attribute_name, [&] {
      if (!lit("#c-")) return false;
      attribute_name_chars();
      return true;
    });
  }

  bool html_attribute_name() {
    return s_.atomic_rule(R::html_attribute_name, [&] { return attribute_name_chars(); });
  }

  bool html_attribute_value() {
    return s_.normal_rule(R::html_attribute_value, [&] {
      return seq([&] {
        whitespace_run();
        if (!lit("=")) return false;
        whitespace_run();
        return double_quoted_value() || single_quoted_value() || unquoted_value();
      });
    });
  }

  bool double_quoted_value() { return delimited(R::double_quoted_value, "\"", double_quote_, "\""); }
  bool single_quoted_value() { return delimited(R::single_quoted_value, "'", single_quote_, "'"); }

  bool unquoted_value() {
    return s_.atomic_rule(R::unquoted_value, [&] {
      // unquoted_value_char = !(WHITESPACE / "\"" / "'" / "=" / "<" / ">" / "{#") ~ ANY
      return scan_until([&](TextSize p) {
        char c = text_[p];
        return is_whitespace(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || comment_open_at(p);
      });
    });
  }

  bool spacing() {
    return s_.compound_atomic_rule(R::spacing, [&] { return whitespace() || template_comment(); });
  }

  bool spacing_with_whitespace() {
    return s_.compound_atomic_rule(R::spacing_with_whitespace, [&] {
      return s_.repeat1([&] {
        return seq([&] {
          s_.repeat([&] { return template_comment(); });
          if (!whitespace()) return false;
          s_.repeat([&] { return template_comment(); });
          return true;
        });
      });
    });
  }

  // Template expressions, comments and text.

  bool template_expression() {
    if (!s_.rest_starts_with("{{")) return s_.fail_compound_atomic_rule(R::template_expression);
    return s_.compound_atomic_rule(R::template_expression, [&] {
      return seq([&] {
        if (!lit("{{")) return false;
        whitespace_run();
        if (!(literally_ ? python_expr_recursive() : python_expr())) return false;
        whitespace_run();
        return lit("}}");
      });
    });
  }

  // template_comment_content runs inside the atomic template_comment, where
  // it neither matches nor records: a search.
  bool template_comment() { return delimited(R::template_comment, "{#", template_comment_end_, "#}"); }

  bool text() {
    return s_.atomic_rule(R::text, [&] {
      // text_char = !("<" ~ (letter / "/" / "!" / "?")) ~ !"{{" ~ !"{#" ~ ANY
      // Only a "<" or a "{" can stop the text: the bytes between them are
      // passed over 16 at a time.
      const size_t size = text_.size();
      const TextSize from = s_.pos();
      size_t p = from;
      for (;;) {
        p = vesk::find_any_byte(text_.bytes(), p, size, '<', '{', '{');
        if (p + 1 >= size) {
          text_.note(static_cast<TextSize>(size) + 1);
          p = size;
          break;
        }
        const char next = text_[p + 1];
        if (text_[p] == '<' ? is_ascii_letter(next) || next == '/' || next == '!' || next == '?'
                            : next == '{' || next == '#')
          break;
        ++p;
      }
      s_.set_pos(static_cast<TextSize>(p));
      return p != from;
    });
  }

  // Python expression text.

  bool python_alternative_before_braces() {
    return python_comment() || delimited(R::python_str_triple_double, "\"\"\"", triple_double_, "\"\"\"") ||
           delimited(R::python_str_triple_single, "'''", triple_single_, "'''") ||
           python_string(R::python_str_double, '"', string_double_) ||
           python_string(R::python_str_single, '\'', string_single_);
  }

  /// python_expr as written: brace groups by recursion.
  bool python_expr_recursive() {
    return s_.compound_atomic_rule(R::python_expr, [&] {
      return s_.repeat([&] {
        return python_alternative_before_braces() ||
               seq([&] { return lit("{") && python_expr_recursive() && lit("}"); }) || python_other_char();
      });
    });
  }

  /// python_expr with brace groups (the silent python_nested_curly,
  /// "{" ~ python_expr ~ "}") on an explicit stack: the same calls, in the
  /// same order, as the recursive reading.
  bool python_expr() {
    size_t outer = open_exprs_.size();
    open_python_expr(s_.mark());
    for (;;) {
      if (plain_python_chars()) continue;
      if (python_alternative_before_braces()) continue;
      if (s_.peek() == '{') {
        typename State::Mark group = s_.mark();
        lit("{");
        open_python_expr(group);
        continue;
      }
      if (python_other_char()) continue;
      // The innermost expression's repetition has ended: close expressions
      // until one whose enclosing expression goes on.
      for (;;) {
        OpenExpr done = open_exprs_.back();
        open_exprs_.pop_back();
        s_.end_rule(done.frame, true);
        s_.set_atomicity(done.atomicity);
        if (open_exprs_.size() == outer) return true;
        if (lit("}")) break;
        // The brace group fails and is dropped; the enclosing expression
        // tries its last alternative at the "{", which fails there too.
        s_.reset(done.group);
        if (python_other_char()) break;
      }
    }
  }

  /// A run of characters that only python_other_char takes (none of "#",
  /// quotes, braces), all at once: each character is one python_other_char
  /// match after the five alternatives before it failed there. Those
  /// failures leave the attempt lists as the last character's alone would,
  /// since every later offset supersedes the one before; so they are made
  /// at the last character only. Returns whether there was such a run.
  bool plain_python_chars() {
    TextSize start = s_.pos(), end = start;
    while (end < text_.size() && !is_python_special(text_[end])) ++end;
    if (end == start) return false;
    TextSize last = end - 1;
    while (last > start && peg::is_utf8_continuation(static_cast<unsigned char>(text_[last]))) --last;
    s_.set_pos(last);
    for (R rule : {R::python_comment, R::python_str_triple_double, R::python_str_triple_single, R::python_str_double,
                   R::python_str_single})
      s_.fail_rule(rule);
    for (TextSize at = start; at < end;) {
      s_.set_pos(at);
      TextSize next = at + text_.char_length(at);
      s_.succeed_rule(R::python_other_char, next);
      at = next;
    }
    return true;
  }

  static bool is_python_special(char c) { return c == '#' || c == '"' || c == '\'' || c == '{' || c == '}'; }

  void open_python_expr(typename State::Mark group) {
    Atomicity atomicity = s_.atomicity();
    s_.set_atomicity(Atomicity::kCompoundAtomic);
    open_exprs_.push_back({s_.begin_rule(R::python_expr), atomicity, group});
  }

  bool python_comment() {
    if (s_.peek() != '#') return s_.fail_rule(R::python_comment);
    return s_.atomic_rule(R::python_comment, [&] {
      lit("#");
      // (!("\r" / "\n" / "}}") ~ ANY)*
      if (literally_) {
        s_.skip_to({"\r", "\n", "}}"});
      } else {
        TextSize from = s_.pos();
        s_.set_pos(std::min({cr_.next_or_end(from), lf_.next_or_end(from), expression_close_.next_or_end(from)}));
      }
      return true;
    });
  }

  /// quote ~ (python_esc / (!quote ~ ANY))* ~ quote, python_esc = "\\" ~ ANY
  bool python_string(R rule, char quote, StringEnd& end) {
    if (s_.peek() != quote) return s_.fail_rule(rule);
    return s_.atomic_rule(rule, [&] {
      TextSize close = end.find(s_.pos() + 1, !literally_);
      if (close == kNotFound) return false;
      s_.set_pos(close + 1);
      return true;
    });
  }

  bool python_other_char() {
    char c = s_.peek();
    if (c == '}' || c == '{' || s_.at_end()) return s_.fail_rule(R::python_other_char);
    return s_.succeed_rule(R::python_other_char, s_.pos() + text_.char_length(s_.pos()));
  }

  // Fill-data binding patterns.

  bool fill_data_pattern() {
    return s_.compound_atomic_rule(R::fill_data_pattern, [&] {
      return seq([&] {
        if (!s_.start_of_input()) return false;
        whitespace_run();
        if (!fill_data_destructure() && !fill_data_identifier()) return false;
        whitespace_run();
        return eoi();
      });
    });
  }

  bool fill_data_destructure() {
    return s_.normal_rule(R::fill_data_destructure, [&] {
      return seq([&] {
        if (!lit("{")) return false;
        whitespace_run();
        if (!fill_data_item()) return false;
        s_.repeat([&] {
          return seq([&] {
            whitespace_run();
            if (!lit(",")) return false;
            whitespace_run();
            return fill_data_item();
          });
        });
        whitespace_run();
        lit(",");
        whitespace_run();
        return lit("}");
      });
    });
  }

  bool fill_data_item() {
    return s_.normal_rule(R::fill_data_item, [&] { return fill_data_rest() || fill_data_field(); });
  }

  bool fill_data_rest() {
    return s_.normal_rule(R::fill_data_rest, [&] {
      return seq([&] {
        if (!lit("**")) return false;
        whitespace_run();
        return fill_data_identifier();
      });
    });
  }

  bool fill_data_field() {
    return s_.normal_rule(R::fill_data_field, [&] {
      return seq([&] {
        if (!fill_data_identifier()) return false;
        return s_.optional([&] {
          return seq([&] {
            return s_.repeat1([&] { return whitespace(); }) && lit("as") &&
                   s_.repeat1([&] { return whitespace(); }) && fill_data_identifier();
          });
        });
      });
    });
  }

  bool fill_data_identifier() {
    return s_.atomic_rule(R::fill_data_identifier, [&] {
      return seq([&] {
        if (!lit("_") && !s_.xid_start()) return false;
        return s_.repeat([&] { return lit("_") || s_.xid_continue(); });
      });
    });
  }

  struct EndTagSearch {
    TextSize from = kNotFound;
    TextSize found = kNotFound;
    TextSize reach = 0;  // how far finding it read
  };

  /// A python_expr whose rule call is open on the explicit stack.
  struct OpenExpr {
    typename State::RuleFrame frame;
    Atomicity atomicity;  // in force before the expression, restored after it
    typename State::Mark group;  // where its brace group began, to drop it
  };

  State s_;
  ReadText<kNotesReach> text_;
  bool literally_;
  bool record_attempts_;  // false: a first run that keeps no attempt lists
  /// With a reuse state: the stretches copied from an earlier run and the
  /// reach of each top-level element noted (null: a plain run).
  GrammarReuse* reuse_;
  size_t stretch_ = 0;   // the stretch the position was last found in
  size_t element_ = 0;   // the first element of the earlier run not yet passed
  peg::ForwardSearch comment_end_, tag_close_, template_comment_end_, double_quote_, single_quote_, triple_double_,
      triple_single_, expression_open_, comment_open_, end_tag_open_, cr_, lf_, expression_close_;
  StringEnd string_double_, string_single_;
  std::array<EndTagSearch, kBodyCount> end_tags_;
  /// Per body kind, the boundaries of content readings that ended where the
  /// end tag is missing, each with the offset its reading stopped at and how
  /// far that reading read.
  std::array<std::unordered_map<TextSize, std::pair<TextSize, TextSize>>, kBodyCount> failed_readings_;
  std::vector<TextSize> boundaries_;
  /// Per body kind, the candidate end tags whose lookahead attempts were recorded.
  std::array<std::unordered_set<TextSize>, kBodyCount> looked_at_;
  std::vector<OpenExpr> open_exprs_;
  /// The attributes of the tag `plain_tag` reads; room kept between tags.
  std::vector<PlainAttribute> plain_attributes_;
};

}  // namespace

TemplateGrammarResult run_template_grammar(TemplateRule entry, std::string_view text) {
  VESK_ASSERT(text.size() < kNotFound);
  // Most texts match: the first run skips the attempt bookkeeping, which only
  // a failure reads, and a failed text runs again to build its error.
  TemplateGrammarResult result = TemplateGrammar<false>(text, false, false).run(entry);
  if (result) return result;
  return TemplateGrammar<false>(text, false, true).run(entry);
}

TemplateGrammarResult run_template_grammar(std::string_view text, GrammarReuse& reuse) {
  VESK_ASSERT(text.size() < kNotFound);
  reuse.reach->clear();
  reuse.copied_bytes = 0;
  reuse.copied.clear();
  TemplateGrammarResult result = TemplateGrammar<true>(text, false, false, &reuse).run(R::template_);
  if (result) return result;
  reuse.reach->clear();
  reuse.copied_bytes = 0;
  reuse.copied.clear();
  return TemplateGrammar<false>(text, false, true).run(R::template_);
}

TemplateGrammarResult run_template_grammar_literally(TemplateRule entry, std::string_view text) {
  VESK_ASSERT(text.size() < kNotFound);
  return TemplateGrammar<false>(text, true, true).run(entry);
}

std::string grammar_error_message(const TemplateGrammarError& error) {
  return peg::rule_list_message(error, rule_name);
}

}  // namespace tolvo::template_parser
