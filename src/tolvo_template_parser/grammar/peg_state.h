// PEG runtime: the state of one grammar run, its atoms and combinators, rule
// calls with their match recording and the attempt tracking behind errors.
//
// A grammar is written as C++ functions over a `State`: every expression is
// a call that returns whether it matched and, when it did not, leaves the
// position and the recorded matches as they were. Rules are calls of
// `normal_rule`, `atomic_rule` or `compound_atomic_rule`; a silent rule is a
// plain function. There is no implicit whitespace and no memo: a rule tried
// again at the same place runs again.
//
// Error model. When a rule ends it is considered for recording at the offset
// where it started: a rule that failed outside every negative lookahead goes
// to the expected list, a rule that succeeded inside one to the unexpected
// list. Nothing is recorded while atomic is in force. An attempt before the
// farthest offset recorded so far is ignored; one beyond it empties both
// lists. At the farthest offset, if the rule's inner rules recorded exactly
// one attempt there since the rule started, that attempt stands; otherwise
// the attempts they recorded there are replaced by the rule itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_parser/grammar/grammar_error.h"
#include "tolvo_template_parser/grammar/match_tree.h"
#include "tolvo_template_parser/grammar/utf8.h"
#include "vesk_support/stop.h"

namespace tolvo::peg {

/// Atomicity in force. In `kAtomic` no rule produces a match or records an
/// attempt; `kCompoundAtomic` behaves like `kNonAtomic` for matches and
/// attempts. (The runtime never skips whitespace implicitly, so
/// `kNonAtomic` and `kCompoundAtomic` differ only in name.)
enum class Atomicity : uint8_t { kNonAtomic, kAtomic, kCompoundAtomic };

/// Lookahead in force. No rule produces a match inside a lookahead; inside a
/// negative one, successes are recorded instead of failures.
enum class Lookahead : uint8_t { kNone, kPositive, kNegative };

/// The state of one run over one text. `Rule` is the grammar's enumeration of
/// rules, ordered as its error lists are sorted. With `kNotesReach` false the
/// run keeps no reach (see `reach`): a run whose matches no later run copies
/// pays nothing for it.
template <class Rule, bool kNotesReach = true>
class State {
 public:
  /// A fresh state at offset 0, non-atomic, outside every lookahead, with no
  /// matches and no attempts. Refers to `text`, which must outlive the state
  /// and the matches taken from it.
  /// The record list is reserved for one match per byte of text up front:
  /// pages of it that no match reaches are never touched, so they cost no
  /// memory, and the list does not hold two copies of itself while it grows.
  /// Its size is room made ahead of the matches, a step at a time (see
  /// `add_record`).
  /// With `record_attempts` false the run records no attempt at all (as if
  /// the whole run were a `probe`): its matches are the same and cost less,
  /// but a failed run has an empty error, so a caller that needs the error
  /// runs again with attempts recorded.
  explicit State(std::string_view text, bool record_attempts = true)
      : text_(text), quiet_(record_attempts ? 0 : 1) {
    records_.reserve(text.size() + 16);
  }

  std::string_view text() const { return text_; }
  TextSize size() const { return static_cast<TextSize>(text_.size()); }
  TextSize pos() const { return pos_; }
  /// Moves the position; for grammars that consume by their own scans.
  void set_pos(TextSize pos) { pos_ = pos; }
  bool at_end() {
    note_read(pos_ + 1);
    return pos_ >= text_.size();
  }

  // How far the run has read. Every atom notes the bytes it looks at, and a
  // grammar that scans on its own notes its scans in the same slot: the
  // reach is one past the last byte read since it was last reset. A byte at
  // or past the end counts as read when a result depends on where the text
  // ends, so a reach past `size()` says that it did.

  /// The reach since the last `reset_reach` (0 in a run that keeps none).
  TextSize reach() const { return reach_; }
  void reset_reach(TextSize reach) {
    if constexpr (kNotesReach) reach_ = reach;
  }
  /// Notes that the bytes before `end` were read.
  void note_read(TextSize end) {
    if constexpr (kNotesReach)
      if (reach_ < end) reach_ = end;
  }
  /// The slot the reach is kept in, for scans outside the state; null in a
  /// run that keeps none.
  TextSize* reach_slot() { return kNotesReach ? &reach_ : nullptr; }
  /// The byte at the position, or 0 at the end.
  char peek() { return at_end() ? '\0' : text_[pos_]; }
  bool rest_starts_with(std::string_view s) {
    note_read(pos_ + static_cast<TextSize>(s.size()));
    // Most calls try a literal where it is not: the first byte settles them
    // without a call to compare the rest.
    if (s.empty()) return true;
    // Literals are a few bytes long: compared in place, without a call.
    if (text_.size() - pos_ < s.size() || text_[pos_] != s[0]) return false;
    for (size_t i = 1; i < s.size(); ++i)
      if (text_[pos_ + i] != s[i]) return false;
    return true;
  }

  // Atoms. Each consumes on success and leaves the position on failure; none
  // records an attempt or produces a match.

  /// The literal, byte for byte.
  bool literal(std::string_view s) {
    if (!rest_starts_with(s)) return false;
    pos_ += static_cast<TextSize>(s.size());
    return true;
  }

  /// The literal with ASCII letters folded; the text after it must begin on
  /// a character boundary.
  bool literal_ignoring_ascii_case(std::string_view s) {
    note_read(pos_ + static_cast<TextSize>(s.size()) + 1);
    if (text_.size() - pos_ < s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (fold(text_[pos_ + i]) != fold(s[i])) return false;
    TextSize after = pos_ + static_cast<TextSize>(s.size());
    if (after < text_.size() && is_utf8_continuation(static_cast<unsigned char>(text_[after]))) return false;
    pos_ = after;
    return true;
  }

  /// One character with the property XID_Start, respectively XID_Continue.
  bool xid_start() { return char_class(is_xid_start); }
  bool xid_continue() { return char_class(is_xid_continue); }

  /// Any one character; fails only at the end.
  bool any() {
    if (at_end()) return false;
    note_read(pos_ + 4);
    pos_ += utf8_char_length(text_, pos_);
    return true;
  }

  /// Moves to the first occurrence of any of `literals`, or to the end.
  void skip_to(std::initializer_list<std::string_view> literals) {
    note_read(static_cast<TextSize>(text_.size()) + 1);
    size_t best = text_.size();
    for (std::string_view s : literals) best = std::min(best, text_.find(s, pos_));
    pos_ = static_cast<TextSize>(best);
  }

  bool start_of_input() const { return pos_ == 0; }
  bool end_of_input() {
    note_read(pos_ + 1);
    return pos_ == text_.size();
  }

  // Combinators. `f` follows the same contract as every expression: on
  // failure it has left the position and the matches as they were, except
  // where a combinator below restores them itself.

  /// a ~ b ~ ...: `f` is the conjunction of the items; on failure the
  /// position and the matches go back to where the sequence began.
  template <class F>
  bool sequence(F&& f) {
    TextSize start = pos_;
    const uint32_t matches = record_count_;
    if (f()) return true;
    pos_ = start;
    record_count_ = matches;
    return false;
  }

  /// e?
  template <class F>
  bool optional(F&& f) {
    f();
    return true;
  }

  /// e*: every successful `f` must consume.
  template <class F>
  bool repeat(F&& f) {
    for (;;) {
      TextSize before = pos_;
      if (!f()) return true;
      VESK_ASSERT(pos_ != before);
    }
  }

  /// e+
  template <class F>
  bool repeat1(F&& f) {
    if (!f()) return false;
    return repeat(f);
  }

  /// &e (`positive`) or !e: runs `f` without producing matches, then restores
  /// the position. A negative lookahead inside a negative one turns positive.
  template <class F>
  bool lookahead(bool positive, F&& f) {
    Lookahead saved = lookahead_;
    bool inner_negative = (saved == Lookahead::kNegative) != !positive;
    lookahead_ = inner_negative ? Lookahead::kNegative : Lookahead::kPositive;
    TextSize start = pos_;
    bool ok = f();
    pos_ = start;
    lookahead_ = saved;
    return ok == positive;
  }

  /// Runs `f` with `atomicity` in force, then restores the previous one.
  template <class F>
  bool with_atomicity(Atomicity atomicity, F&& f) {
    Atomicity saved = atomicity_;
    atomicity_ = atomicity;
    bool ok = f();
    atomicity_ = saved;
    return ok;
  }

  /// Runs `f` as a lookahead that records no attempts at all, whatever rules
  /// it calls. For grammars that scan ahead on their own, where the result
  /// is known not to depend on what the scan would record.
  template <class F>
  bool probe(F&& f) {
    ++quiet_;
    bool ok = lookahead(true, f);
    --quiet_;
    return ok;
  }

  /// A saved position and match count, for expressions that backtrack by
  /// hand (as `sequence` does).
  struct Mark {
    TextSize pos;
    uint32_t records;
  };
  Mark mark() const { return {pos_, record_count_}; }
  /// Goes back to `mark`, dropping the matches recorded since.
  void reset(Mark mark) {
    pos_ = mark.pos;
    record_count_ = mark.records;
  }

  Atomicity atomicity() const { return atomicity_; }
  /// Sets the atomicity in force; the caller restores it, as `with_atomicity` does.
  void set_atomicity(Atomicity atomicity) { atomicity_ = atomicity; }

  // Rules.

  /// Bookkeeping of one rule call between `begin_rule` and `end_rule`.
  struct RuleFrame {
    Rule rule;
    TextSize start;
    uint32_t record;
    uint32_t expected_mark;
    uint32_t unexpected_mark;
    uint32_t attempts_before;
    bool produces;
  };

  // The bookkeeping of a rule call is inlined into every rule: a call that
  // records no attempt then costs a few stores and tests, and the attempt
  // tracking, which only a run that records attempts reaches, stays out of
  // line.

  /// Starts a call of `rule` at the position. Pair every call with exactly
  /// one `end_rule`, innermost first; `normal_rule` does both around its body.
  [[gnu::always_inline]] RuleFrame begin_rule(Rule rule) {
    RuleFrame frame{rule, pos_, record_count_, 0, 0, 0,
                    lookahead_ == Lookahead::kNone && atomicity_ != Atomicity::kAtomic};
    if (pos_ == attempt_pos_) {
      frame.expected_mark = static_cast<uint32_t>(expected_.size());
      frame.unexpected_mark = static_cast<uint32_t>(unexpected_.size());
      frame.attempts_before = frame.expected_mark + frame.unexpected_mark;
    }
    if (frame.produces) add_record(pos_, pos_, 0, rule);
    return frame;
  }

  /// Ends the call of `frame` with its body's result `ok`: records its match
  /// or drops what it produced, and tracks the attempt. Returns `ok`.
  [[gnu::always_inline]] bool end_rule(const RuleFrame& frame, bool ok) {
    if (ok) {
      if (lookahead_ == Lookahead::kNegative) track(frame);
      if (frame.produces) {
        records_[frame.record].end = pos_;
        records_[frame.record].next = record_count_;
      }
    } else {
      if (lookahead_ != Lookahead::kNegative) track(frame);
      if (frame.produces) record_count_ = frame.record;
    }
    return ok;
  }

  /// A call of the normal or atomic `rule` whose definition fails at once,
  /// before it consumes anything or calls a rule: the same as
  /// `normal_rule(rule, [] { return false; })` without its bookkeeping, for
  /// grammars that test a rule's first byte before calling it. Returns false.
  [[gnu::always_inline]] bool fail_rule(Rule rule) {
    if (lookahead_ != Lookahead::kNegative) record_failure(rule, atomicity_);
    return false;
  }

  /// The same for a compound-atomic rule.
  [[gnu::always_inline]] bool fail_compound_atomic_rule(Rule rule) {
    if (lookahead_ != Lookahead::kNegative) record_failure(rule, Atomicity::kCompoundAtomic);
    return false;
  }

  /// A call of the normal or atomic `rule` whose definition consumes up to
  /// `end` without calling a rule and succeeds: the same as `normal_rule`
  /// with such a body, without its bookkeeping. Returns true.
  bool succeed_rule(Rule rule, TextSize end) {
    if (lookahead_ == Lookahead::kNegative) {
      RuleFrame frame = begin_rule(rule);
      pos_ = end;
      return end_rule(frame, true);
    }
    if (lookahead_ == Lookahead::kNone && atomicity_ != Atomicity::kAtomic)
      add_record(pos_, end, record_count_ + 1, rule);
    pos_ = end;
    return true;
  }

  /// A normal rule: one match for what `f` consumed, holding the matches
  /// produced inside it; runs with the atomicity in force at the call.
  template <class F>
  bool normal_rule(Rule rule, F&& f) {
    RuleFrame frame = begin_rule(rule);
    return end_rule(frame, f());
  }

  /// An atomic rule: `f` and every rule it calls run atomic, so the match has
  /// no inner matches; it produces no match when called while atomic.
  template <class F>
  bool atomic_rule(Rule rule, F&& f) {
    RuleFrame frame = begin_rule(rule);
    return end_rule(frame, with_atomicity(Atomicity::kAtomic, f));
  }

  /// A compound-atomic rule: switches to compound-atomic before the call, so
  /// it produces its match (and records its attempt) even inside an atomic
  /// rule; the rules it calls produce their matches as usual.
  template <class F>
  bool compound_atomic_rule(Rule rule, F&& f) {
    return with_atomicity(Atomicity::kCompoundAtomic, [&] { return normal_rule(rule, f); });
  }

  // Matches written by a grammar's own scan, for a stretch it has matched
  // without rules. Only where matches are produced and no attempt is
  // recorded: outside every lookahead and atomic rule, in a run that
  // records no attempts. They write what the rules would; the position is
  // the caller's to move.

  /// Opens a match of `rule` at `start`; the matches added until
  /// `close_match` are inside it. Returns its index for `close_match`.
  uint32_t open_match(Rule rule, TextSize start) {
    add_record(start, start, 0, rule);
    return record_count_ - 1;
  }
  /// Closes the match `open_match` returned `index` for at `end`.
  void close_match(uint32_t index, TextSize end) {
    records_[index].end = end;
    records_[index].next = record_count_;
  }
  /// A match of `rule` over [start, end) without inner matches.
  void add_match(Rule rule, TextSize start, TextSize end) { add_record(start, end, record_count_ + 1, rule); }

  /// The number of matches recorded so far: the index the next one gets.
  uint32_t record_count() const { return record_count_; }

  /// Appends `records`, whole subtrees of another run in pre-order whose
  /// first is at index `first` there, with their spans moved by `shift`
  /// bytes; the position is the caller's to move.
  void append_records(std::span<const MatchRecord<Rule>> records, uint32_t first, int64_t shift) {
    while (records_.size() - record_count_ < records.size()) make_record_room();
    MatchRecord<Rule>* out = records_.data() + record_count_;
    const auto by = static_cast<TextSize>(shift);  // added modulo 2^32: moves back as well as on
    const uint32_t rebase = record_count_ - first;
    for (size_t i = 0; i < records.size(); ++i) {
      out[i].start = records[i].start + by;
      out[i].end = records[i].end + by;
      out[i].next = records[i].next + rebase;
      out[i].rule = records[i].rule;
    }
    record_count_ += static_cast<uint32_t>(records.size());
  }

  // Results.

  /// The matches recorded so far, in pre-order; leaves the state without them.
  MatchRecords<Rule> take_records() {
    records_.resize(std::exchange(record_count_, 0));
    return std::move(records_);
  }

  /// The error of a failed run: the farthest offset with its attempt lists,
  /// sorted by rule value and without repeats.
  GrammarError<Rule> error() const {
    GrammarError<Rule> error{attempt_pos_, expected_, unexpected_};
    for (auto* list : {&error.expected, &error.unexpected}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return error;
  }

  /// The result of a run whose entry rule returned `ok`.
  std::expected<MatchTree<Rule>, GrammarError<Rule>> finish(bool ok) {
    if (!ok) return std::unexpected(error());
    return MatchTree<Rule>(text_, take_records());
  }
  /// The same, the line index moved from that of `earlier`, whose text
  /// the text edits keeping the `unchanged` stretches.
  std::expected<MatchTree<Rule>, GrammarError<Rule>> finish(bool ok, const MatchTree<Rule>& earlier,
                                                             std::span<const UnchangedStretch> unchanged) {
    if (!ok) return std::unexpected(error());
    return MatchTree<Rule>(text_, take_records(), earlier, unchanged);
  }

 private:
  static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  bool char_class(bool (*has)(char32_t)) {
    if (at_end()) return false;
    note_read(pos_ + 4);
    uint32_t length = 0;
    char32_t c = utf8_decode(text_, pos_, length);
    if (!has(c)) return false;
    pos_ += length;
    return true;
  }

  /// Appends a record, its fields stored one by one: a record made whole on
  /// the stack and copied would be read back before its stores complete.
  /// The records past `record_count_` are room: a record is written in
  /// place, with no call (a growing vector's append is out of line).
  [[gnu::always_inline]] void add_record(TextSize start, TextSize end, uint32_t next, Rule rule) {
    if (record_count_ == records_.size()) [[unlikely]] make_record_room();
    MatchRecord<Rule>& record = records_[record_count_++];
    record.start = start;
    record.end = end;
    record.next = next;
    record.rule = rule;
  }

  /// More room for records: a step of at most `kRecordRoomStep` within the
  /// capacity reserved, so that only pages about to be written are touched;
  /// past it, as much again as there is.
  [[gnu::noinline]] void make_record_room() {
    constexpr size_t kRecordRoomStep = 4096;
    const size_t size = records_.size();
    if (size >= UINT32_MAX) vesk::stop("more than 2^32 grammar matches");
    const size_t capacity = records_.capacity();
    const size_t room = size < capacity ? std::min(size + kRecordRoomStep, capacity) : std::max<size_t>(size * 2, 16);
    records_.resize(std::min<size_t>(room, UINT32_MAX));
  }

  size_t attempts_at(TextSize pos) const {
    return pos == attempt_pos_ ? expected_.size() + unexpected_.size() : 0;
  }

  /// `track` for a rule that failed at the position without inner attempts.
  [[gnu::always_inline]] void record_failure(Rule rule, Atomicity atomicity) {
    if (quiet_ > 0 || atomicity == Atomicity::kAtomic || pos_ < attempt_pos_) return;
    record_failure_here(rule);
  }

  [[gnu::noinline]] void record_failure_here(Rule rule) {
    if (pos_ > attempt_pos_) {
      expected_.clear();
      unexpected_.clear();
      attempt_pos_ = pos_;
    }
    expected_.push_back(rule);
  }

  [[gnu::always_inline]] void track(const RuleFrame& frame) {
    if (quiet_ > 0 || atomicity_ == Atomicity::kAtomic) return;
    track_attempt(frame);
  }

  [[gnu::noinline]] void track_attempt(const RuleFrame& frame) {
    size_t now = attempts_at(frame.start);
    // Exactly one inner attempt at this offset: it says more than the rule.
    if (now > frame.attempts_before && now - frame.attempts_before == 1) return;
    if (frame.start == attempt_pos_) {
      expected_.resize(std::min<size_t>(expected_.size(), frame.expected_mark));
      unexpected_.resize(std::min<size_t>(unexpected_.size(), frame.unexpected_mark));
    }
    if (frame.start > attempt_pos_) {
      expected_.clear();
      unexpected_.clear();
      attempt_pos_ = frame.start;
    }
    if (frame.start == attempt_pos_)
      (lookahead_ == Lookahead::kNegative ? unexpected_ : expected_).push_back(frame.rule);
  }

  std::string_view text_;
  TextSize pos_ = 0;
  Atomicity atomicity_ = Atomicity::kNonAtomic;
  Lookahead lookahead_ = Lookahead::kNone;
  /// Depth of `probe` calls; attempts are not recorded while positive.
  uint32_t quiet_ = 0;
  /// The matches recorded, then room for more: the matches are the first
  /// `record_count_`.
  MatchRecords<Rule> records_;
  uint32_t record_count_ = 0;
  TextSize reach_ = 0;
  TextSize attempt_pos_ = 0;
  std::vector<Rule> expected_;
  std::vector<Rule> unexpected_;
};

}  // namespace tolvo::peg
