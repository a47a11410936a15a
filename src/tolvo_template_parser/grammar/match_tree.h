// MatchTree and RuleMatch: the rule matches of one successful grammar run.
//
// The matches are stored flat, in pre-order: every record knows the index
// just past its subtree, so inner matches are walked by jumping from sibling
// to sibling and no walk needs recursion, however deep the matches nest.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_source_file/line_index.h"
#include "vesk_text_size/text_size.h"

namespace tolvo::peg {

using vesk::TextSize;
using vesk::UnchangedStretch;

/// One match as recorded by the runtime. Made with a value (`{}` or its
/// four fields); a record made without one is left unset, as the room the
/// runtime makes ahead of its matches is.
template <class Rule>
struct MatchRecord {
  TextSize start;
  TextSize end;
  /// Index of the first record after this match and its inner matches.
  uint32_t next;
  Rule rule;

  friend bool operator==(const MatchRecord&, const MatchRecord&) = default;
};

/// The allocator of match record lists: an element made without arguments
/// is default-initialised, so the room a run makes ahead of its matches,
/// which it writes before anything reads it, is not cleared first.
template <class T>
struct RecordAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = RecordAllocator<U>;
  };
  RecordAllocator() noexcept = default;
  template <class U>
  RecordAllocator(const RecordAllocator<U>&) noexcept {}  // NOLINT: allocators convert between element types

  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

/// The records of one run, in pre-order.
template <class Rule>
using MatchRecords = std::vector<MatchRecord<Rule>, RecordAllocator<MatchRecord<Rule>>>;

template <class Rule>
class MatchTree;
template <class Rule>
class MatchList;

/// One match of a rule: its rule, its span of the parsed text and its inner
/// matches in text order. A view into a `MatchTree`; valid while the tree
/// lives at the same address.
template <class Rule>
class RuleMatch {
 public:
  RuleMatch(const MatchTree<Rule>* tree, uint32_t index) : tree_(tree), index_(index) {}

  Rule rule() const { return record().rule; }
  /// The half-open byte range in the parsed text.
  vesk::TextRange range() const { return vesk::TextRange(record().start, record().end); }
  std::string_view text() const { return range().slice(tree_->text()); }
  /// Line and column of the start: lines end at LF only, columns count characters.
  vesk::LineCol line_col() const { return tree_->line_col(record().start); }
  /// The matches produced directly inside this one, in text order.
  MatchList<Rule> inner() const { return MatchList<Rule>(tree_, index_ + 1, record().next); }
  /// Position of this match in the tree's records.
  uint32_t index() const { return index_; }
  /// Position just past this match and its inner matches at every depth:
  /// the records in (`index()`, `subtree_end()`) are those matches in
  /// pre-order.
  uint32_t subtree_end() const { return record().next; }
  /// The tree this match is a view of.
  const MatchTree<Rule>& tree() const { return *tree_; }

  friend bool operator==(const RuleMatch& a, const RuleMatch& b) {
    return a.tree_ == b.tree_ && a.index_ == b.index_;
  }

 private:
  const MatchRecord<Rule>& record() const { return tree_->records()[index_]; }

  const MatchTree<Rule>* tree_;
  uint32_t index_;
};

/// A run of sibling matches, iterated in text order.
template <class Rule>
class MatchList {
 public:
  class iterator {
   public:
    using value_type = RuleMatch<Rule>;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const MatchTree<Rule>* tree, uint32_t index) : tree_(tree), index_(index) {}
    RuleMatch<Rule> operator*() const { return RuleMatch<Rule>(tree_, index_); }
    iterator& operator++() {
      index_ = tree_->records()[index_].next;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

   private:
    const MatchTree<Rule>* tree_ = nullptr;
    uint32_t index_ = 0;
  };

  MatchList(const MatchTree<Rule>* tree, uint32_t begin, uint32_t end) : tree_(tree), begin_(begin), end_(end) {}

  iterator begin() const { return iterator(tree_, begin_); }
  iterator end() const { return iterator(tree_, end_); }
  bool empty() const { return begin_ == end_; }
  /// The first match; the list must not be empty.
  RuleMatch<Rule> front() const { return RuleMatch<Rule>(tree_, begin_); }
  /// Position just past the last match of the list and its inner matches.
  uint32_t end_index() const { return end_; }
  /// Number of matches in the list (walks the list).
  size_t size() const { return static_cast<size_t>(std::distance(begin(), end())); }

 private:
  const MatchTree<Rule>* tree_;
  uint32_t begin_;
  uint32_t end_;
};

/// The matches of one successful run over a text, with the line index of that
/// text. Refers to the text, which the caller keeps alive; owns everything else.
template <class Rule>
class MatchTree {
 public:
  MatchTree(std::string_view text, MatchRecords<Rule> records)
      : text_(text), records_(std::move(records)), lines_(text, vesk::LineBreaks::LineFeed) {}
  /// The same for a text that holds the `unchanged` stretches of the text
  /// of `earlier`: the line index is moved from that of `earlier`.
  MatchTree(std::string_view text, MatchRecords<Rule> records, const MatchTree& earlier,
            std::span<const UnchangedStretch> unchanged)
      : text_(text), records_(std::move(records)), lines_(text, earlier.lines_, unchanged) {}

  std::string_view text() const { return text_; }
  /// The matches that no other match holds, in text order.
  MatchList<Rule> top_level() const { return MatchList<Rule>(this, 0, static_cast<uint32_t>(records_.size())); }
  /// Every match in pre-order (a match before its inner matches).
  const MatchRecords<Rule>& records() const { return records_; }
  /// Line and column of `offset` as matches count them: the line is 1 plus
  /// the number of LF before the offset (a CR is an ordinary character),
  /// the column 1 plus the number of characters since the last LF.
  vesk::LineCol line_col(TextSize offset) const { return lines_.location(offset); }

 private:
  std::string_view text_;
  MatchRecords<Rule> records_;
  vesk::LineReader lines_;
};

}  // namespace tolvo::peg
