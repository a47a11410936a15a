// The plans of whole elements remembered over the passes of one driver run:
// a pass re-plans the whole text, and most elements come back byte for byte
// in the same place on their lines, so their records are those of the last
// pass moved to where the element now starts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/comment_association.h"
#include "tolvo_template_formatter/source_edits.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/reusable_parse.h"

namespace tolvo::template_formatter {

/// What an element's plan reads besides its own bytes and its own subtree:
/// its layout column and whether that column is fixed, the column its first
/// byte has in the text and the one it will have once the pass's line breaks
/// are made (its template attribute values are measured from there), the
/// characters after its last byte up to the end of its line (expressions on
/// its first and last lines are measured with them), the indentation of the
/// line it starts on in the text and once the pass's line breaks are made,
/// and whether an expression element outside it ends on its first line or
/// starts on its last line (lines as `ExpressionRuns` reads them: an
/// expression sharing its line with another is measured from the text's
/// indentation, an element after other content on its line from the
/// pass's), whether its first line stands apart from the expression element
/// before it once the pass's line breaks are made, whether the pass has
/// placed a line from where the text has it rather than where the pass puts
/// it (an element right after its start tag is measured on a line of its own
/// only when neither holds), whether a start tag laid out around a comment
/// or a protected range, or an expression element written over lines, ends
/// before it on its first line (its start tag is then placed from the
/// text's column, not the pass's), the nesting depth, the scope's two flags,
/// the text's newline and the number of the comment map's rows that start
/// inside it. An element holding an expression element that its text writes
/// on other lines than the caller's does is not remembered (its plan reads
/// the caller's lines, `CallerLines`). An element is only remembered when no protected range has been recorded before it or
/// inside it, formatting is enabled on entry, the comment map's rows of the
/// comments inside it are untouched when it is entered and it lies in the
/// document's own scope: nothing else of the pass reaches its plan then, and
/// its plan reaches nothing of the pass but its records and the
/// associations of its own comments.
struct ElementPlanContext {
  uint64_t column = 0;
  uint64_t text_column = 0;
  uint64_t start_column = 0;
  uint64_t tail = 0;
  uint64_t line_indent = 0;
  uint64_t planned_line_indent = 0;
  uint64_t depth = 0;
  uint64_t comments = 0;
  bool column_fixed = true;
  bool layout_enabled = true;
  bool format_expressions = true;
  bool expression_before = false;
  bool expression_after = false;
  bool begins_apart = false;
  bool columns_from_text = false;
  bool moved_before = false;
  std::string_view newline;
};

/// A comment map row an element's plan wrote: its key and its association.
struct CommentRowTie {
  CommentKey key;
  CommentMap::Tie tie;
};

/// The records one element's plan appended to the inventory and the
/// associations it gave its comments, with offsets counted from the
/// element's first byte.
struct ElementPlanRecords {
  std::vector<StartTagLayout> start_tags;
  std::vector<LineBreakGap> line_breaks;
  std::vector<Replacement> replacements;
  std::vector<EmbeddedBody> embedded_bodies;
  std::vector<std::string> verbatim_bodies;
  std::vector<CommentRowTie> comments;
};

/// Where each collection of an inventory stood before an element was planned.
struct InventoryMark {
  size_t start_tags = 0;
  size_t line_breaks = 0;
  size_t replacements = 0;
  size_t embedded_bodies = 0;
  size_t verbatim_bodies = 0;
  size_t protected_ranges = 0;

  static InventoryMark of(const SourceInventory& inventory);
};

/// One body being read by a shape walk.
struct ShapeLevel {
  template_parser::SharedList<template_parser::TemplateElement>::const_iterator next;
  template_parser::SharedList<template_parser::TemplateElement>::const_iterator end;
  const template_parser::NodeWithBody* element;
};

/// The shape of an element's subtree as the planner reads it: for every
/// element, tag, attribute, comment and token in walk order, its kind and its
/// span counted from `origin`, and the flags that choose a path. Two subtrees
/// over equal bytes with equal shapes are planned alike. `stack` is working
/// room, reused from call to call. The words are 32 bits wide; false when a
/// value does not fit (an element of 4 GiB or more), whose shape is then of
/// no use.
bool element_shape(const template_parser::NodeWithBody& element, uint64_t origin, std::vector<uint32_t>& out,
                   std::vector<ShapeLevel>& stack);

/// Whether `element_shape` of `element` at `origin` is `shape`, read without
/// writing it out and left at the first difference.
bool has_shape(const template_parser::NodeWithBody& element, uint64_t origin, std::span<const uint32_t> shape,
               std::vector<ShapeLevel>& stack);

/// The key an element's plan is remembered under: its context and its bytes,
/// with their hash once something needed it.
struct ElementPlanKey {
  std::string bytes;
  size_t hash = 0;
  bool hashed = false;

  bool empty() const { return bytes.empty(); }
  /// Computes `hash` unless it is known.
  void hash_once() {
    if (!hashed) hash = std::hash<std::string_view>{}(bytes);
    hashed = true;
  }
};

/// Remembers element plans by their bytes, their context and their shape.
/// One memo serves one run of the pass driver, never two, so that a second
/// run over the same text plans everything itself. Entries neither used nor
/// made by a plan are dropped when the next plan begins, so the memo holds
/// about one text's worth of elements.
class ElementPlanMemo {
 public:
  /// The smallest element worth remembering, in bytes.
  static constexpr uint64_t kMinBytes = 128;

  /// Starts a plan; drops what the plan before last left unused. The
  /// placements of the plan before stay known to this plan when
  /// `moved_bodies` was given since.
  void begin_plan();

  /// Tells the memo that the next plan plans a parse that took `bodies`
  /// over from the parse the last plan planned (`ReusableParse::
  /// moved_bodies`): an element inside one of them, or whose own body is
  /// one, is the element of that parse moved, so where the last plan placed
  /// an entry for it, its bytes and its shape are known without reading
  /// them. Only the next plan uses them.
  void moved_bodies(std::span<const template_parser::MovedBody> bodies);

  /// Appends the records of the entry the last plan placed for the element
  /// this plan's `element` (spanning `origin` to `end`) was moved from,
  /// when there is one, its context is `context` and the map has the same
  /// comment rows there, untouched: what `replay` gives under the key of
  /// `context` and the element's bytes, found without reading its bytes or
  /// its subtree. False (and nothing written) otherwise.
  bool replay_moved(const template_parser::NodeWithBody& element, uint64_t origin, uint64_t end,
                    const ElementPlanContext& context, std::string_view text, SourceInventory& inventory);

  /// Sets the current key to `context` and `bytes` (the element's source).
  void key(const ElementPlanContext& context, std::string_view bytes);

  /// Whether an entry `replay` can answer with may be kept under the key of
  /// `context` and an element of `size` bytes: false when no entry with a
  /// whole shape has a key of that length, so that the key need not be
  /// made nor hashed to find nothing. True says only that one may be.
  bool may_replay(const ElementPlanContext& context, uint64_t size) const {
    return whole_entries_ != 0 && may_hold_key_size(key_size(context, size));
  }

  /// Hands the current key over, for `keep`.
  ElementPlanKey take_key() { return std::exchange(key_, ElementPlanKey{}); }

  /// Appends the records remembered under the current key to `inventory`,
  /// moved to `origin`, and ties the comment map's rows of the element's
  /// comments as remembered, when the entry's shape is that of `element`
  /// (spanning `origin` to `end`) and the map has the same comment rows
  /// there, untouched. Only entries kept by the memo's first plan hold a
  /// whole shape and answer here: once none is left, nothing is looked up.
  /// False (and nothing written) otherwise.
  bool replay(const template_parser::NodeWithBody& element, uint64_t origin, uint64_t end,
              SourceInventory& inventory);

  /// Remembers under `key` what `inventory` gained since `mark` for the
  /// element spanning `origin` to `end`, with the associations of the comment
  /// rows there, and the element's shape; after the memo's first plan only
  /// the shapes of its tags, all that `replay_moved` reads. Nothing is kept
  /// when an association points outside the element.
  void keep(ElementPlanKey key, const template_parser::NodeWithBody& element, uint64_t origin, uint64_t end,
            const SourceInventory& inventory, const InventoryMark& mark);

  /// The spans (first byte, end) of the elements the current plan answered
  /// from the memo whose records made no edit the last time they were placed
  /// over the same bytes in the same context: the edits of a record read the
  /// text only inside its element, the newline and the protected ranges, so
  /// in a plan without protected ranges they make no edit again and the pass
  /// may pass over them. In document order, disjoint.
  void settled_spans(std::vector<std::pair<uint64_t, uint64_t>>& out) const;

  /// Notes, for every element the current plan answered from the memo or
  /// kept, whether an edit of `edits` (the pass's checked edits, sorted, of
  /// the plan's text) lies inside it: an edit that shares a byte with the
  /// element or inserts strictly inside it. An element that none touches is
  /// settled. Nothing is noted unless `protected_free` (the plan recorded no
  /// protected range).
  void settle(std::span<const SourceEdit> edits, bool protected_free);

  /// Makes room in the record lists of `inventory` for as many records as
  /// the run's last plan made (see `note_sizes`): the plans of a run are
  /// about as large, and a list grown record by record is moved each time
  /// it doubles.
  void reserve(SourceInventory& inventory) const;

  /// Notes the sizes of the record lists of `inventory`, a plan just made.
  void note_sizes(const SourceInventory& inventory);

  /// Elements answered from the memo and elements planned and kept, over the
  /// memo's life; `moved_hits` counts the answers of `replay_moved`.
  uint64_t hits() const { return hits_; }
  uint64_t kept() const { return kept_; }
  uint64_t moved_hits() const { return moved_hits_; }

 private:
  struct Entry {
    // The element's shape, or only the words of its start and end tags when
    // not `whole_shape`: `replay` then never answers with it.
    std::vector<uint32_t> shape;
    bool whole_shape = true;
    ElementPlanRecords records;
    uint64_t plan = 0;  // the last plan that used or made it
    uint64_t made = 0;  // which `keep` made it (an entry kept again under its key is another)
    bool settled = false;  // its records made no edit where last placed
  };

  using Slot = std::pair<const ElementPlanKey, Entry>;

  // Where the current plan placed an entry's records.
  struct Placement {
    Slot* slot;
    uint64_t start;
    uint64_t end;
    uint64_t made;  // the entry's `made` when placed
    bool replayed;  // answered from the memo (else planned and kept)
  };

  // Ties the comment rows of the element at `origin`..`end` as the entry of
  // `slot` remembers them and appends its records there, when the map has
  // the same rows there, untouched; notes the placement.
  bool place(Slot& slot, uint64_t origin, uint64_t end, SourceInventory& inventory);
  // Writes the part of the key that `context` gives to the start of `key_`,
  // with room for `more` bytes after it; gives the part's size.
  size_t key_prefix(const ElementPlanContext& context, size_t more);
  // The length of the key of `context` and an element of `size` bytes.
  static size_t key_size(const ElementPlanContext& context, uint64_t size) {
    return kKeyNumbers * sizeof(uint64_t) + 1 + context.newline.size() + size;
  }
  // The filter of the key lengths of the entries with a whole shape: one
  // bit per length modulo its size, set for every such entry kept since the
  // last `begin_plan`, which makes it anew.
  static constexpr size_t kSizeBits = 8192;
  bool may_hold_key_size(size_t size) const {
    return (whole_key_sizes_[size / 64 % (kSizeBits / 64)] >> (size % 64) & 1) != 0;
  }
  void note_whole_key_size(size_t size) { whole_key_sizes_[size / 64 % (kSizeBits / 64)] |= uint64_t{1} << (size % 64); }
  // The numbers of a key's context part.
  static constexpr size_t kKeyNumbers = 9;

  // Keys are hashed once, when they are made.
  struct Hash {
    size_t operator()(const ElementPlanKey& key) const { return key.hash; }
  };
  struct Equal {
    bool operator()(const ElementPlanKey& a, const ElementPlanKey& b) const {
      return a.hash == b.hash && a.bytes == b.bytes;
    }
  };

  std::unordered_map<ElementPlanKey, Entry, Hash, Equal> entries_;
  ElementPlanKey key_;              // the current key
  uint64_t whole_entries_ = 0;      // at least the number of entries with a whole shape
  std::array<uint64_t, kSizeBits / 64> whole_key_sizes_{};  // see `may_hold_key_size`
  InventoryMark last_sizes_;        // the sizes of the record lists of the last plan made
  std::vector<Placement> previous_;  // the last plan's placements, by start, while `moves_` hold
  std::vector<template_parser::MovedBody> moves_;  // the bodies moved since the last plan
  uint64_t moves_after_ = 0;        // the plan `moves_` follow
  std::vector<uint32_t> ends_;      // working room for the shape of an element's tags
  std::vector<ShapeLevel> levels_;  // reused by every shape walk
  std::vector<uint32_t> shape_;     // reused by every shape written
  std::vector<Placement> placed_;   // the current plan's, in the order placed
  uint64_t plan_ = 0;
  uint64_t made_ = 0;
  uint64_t hits_ = 0;
  uint64_t kept_ = 0;
  uint64_t moved_hits_ = 0;
};

}  // namespace tolvo::template_formatter
