// EntryReuse: sources that repeat one another's entries parsed with each
// distinct entry text parsed once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_fluent/bundle.h"
#include "vesk_fluent/parser.h"

namespace vesk::fluent {

/// Parses sources one after another for bundles of their own, parsing each
/// message or term whose text after its identifier (its "body") an earlier
/// one already had only once, and handing out the earlier tree under the
/// new id instead.
///
/// A source is cut into pieces at every line that starts with a letter or
/// "-"; every piece must parse, on its own, into exactly one message or term
/// without errors (then the pieces give exactly the entries a parse of the
/// whole source gives); a source of any other shape (comments, junk, an
/// entry running on over such a line) is refused, for the caller to parse
/// whole. Two pieces of the same body parse alike, whatever their ids.
///
/// A format call tells cycles by the patterns it is inside, so a tree is
/// handed out more than once in a source only when no format call in that
/// source's bundle can come back to it while inside it: when every message
/// or term it references is, in that source, missing or without references
/// itself. Else each further piece of that body in the source is parsed
/// again, and the bundle reaches each of those patterns through one entry
/// only, as a bundle of a plain parse does.
///
/// Every tree handed out lives in a storage of this object's parses, which
/// the bundle keeps (`Pieces::storages`); the ids (and this object) borrow
/// the source texts, which the caller keeps as long as the bundles and this
/// object.
class EntryReuse {
 public:
  /// The entries of one source, in source order, and the storages their
  /// trees live in.
  struct Pieces {
    std::vector<HeldEntry> entries;
    std::vector<std::shared_ptr<TreeStorage>> storages;
  };

  /// The entries of `source` (parsed with `nesting_limit`), or nothing when
  /// the source is not cut into pieces as above; a parse of the whole of a
  /// refused source gives its errors. The pieces of a refused source that
  /// parsed on their own may still hand out their trees later: a piece
  /// parses alike in every source that is cut into pieces.
  std::optional<Pieces> parse(const SharedSourceSlice& source, uint32_t nesting_limit);

  /// A message or term an entry references, by id (a term's without its
  /// hyphen), in the text of the source it was parsed from.
  struct Reference {
    std::string_view id;
    bool term = false;
  };

 private:
  // A body met so far, with the tree of its first parse.
  struct Known {
    std::string_view body;  // from after the id to the end of the piece
    uint64_t hash = 0;
    const void* node = nullptr;  // a Message or Term; null while its parse is pending
    uint32_t source = 0;         // the source that last took or parsed it
    uint32_t storage = 0;        // index into storages_
    // The messages and terms its tree references: references_[begin, end).
    uint32_t references_begin = 0;
    uint32_t references_end = 0;
    bool term = false;
    bool references_known = false;  // false for trees whose references were not noted
    bool reference_free = false;    // no message or term referenced (and they are known)
  };

  static constexpr uint32_t kNone = UINT32_MAX;
  // The index of the known body `body` of a term or message, or kNone.
  uint32_t find(std::string_view body, uint64_t hash, bool term) const;
  void add(uint32_t index);
  void place(uint32_t index);
  void grow();
  // Makes the table of slots large enough for `bodies` known bodies.
  void make_room(size_t bodies);

  struct Slot {
    uint32_t tag = 0;    // the high half of the body's hash
    uint32_t index = 0;  // index into known_ + 1; 0 for a free slot
  };
  std::vector<Known> known_;
  std::vector<Reference> references_;
  std::vector<Slot> slots_;  // a power of two, at least twice the known bodies
  std::vector<std::shared_ptr<TreeStorage>> storages_;
  uint32_t sources_ = 0;           // sources parsed so far
  size_t pieces_expected_ = 0;  // the pieces of the source before
};

}  // namespace vesk::fluent
