// EntryReuse: cutting a source into pieces, the table of known bodies, and
// the two parses of what is new.
#include "vesk_fluent/entry_reuse.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <variant>

#include "vesk_fluent/identifier_scan.h"
#include "vesk_support/text_hash.h"
#include "vesk_support/word_loads.h"

namespace vesk::fluent {
namespace {

// Appends the message and term references of pattern `p` of `parsed` (a
// parse that noted its references) to `out`; false when the pattern has no
// number, its references then unknown.
bool add_references(const ParseResult& parsed, const Pattern& p, std::vector<EntryReuse::Reference>& out) {
  const std::vector<size_t>& ends = parsed.pattern_reference_ends;
  if (p.index == kUnnumberedPattern || p.index >= ends.size()) return false;
  const size_t from = p.index == 0 ? 0 : ends[p.index - 1];
  for (size_t i = from; i < ends[p.index]; ++i) {
    const PatternReference& reference = parsed.pattern_references[i];
    if (reference.kind != PatternReference::Kind::kVariable) {
      out.push_back(EntryReuse::Reference{reference.id, reference.kind == PatternReference::Kind::kTerm});
    }
  }
  return true;
}

// add_references of every pattern of `entry`, `value` first.
template <class T>
bool add_entry_references(const ParseResult& parsed, const T& entry, const Pattern* value,
                          std::vector<EntryReuse::Reference>& out) {
  if (value != nullptr && !add_references(parsed, *value, out)) return false;
  for (const Attribute& attribute : entry.attributes) {
    if (!add_references(parsed, attribute.value, out)) return false;
  }
  return true;
}

// The node of entry `entry` when it is a message (`term` false) or a term.
const void* node_of(const Entry& entry, bool term) {
  if (term) return std::get_if<Term>(&entry.value);
  return std::get_if<Message>(&entry.value);
}

// Whether the parse of `count` pieces gave one entry of each, no errors.
bool one_entry_each(const ParseResult& parsed, size_t count) {
  return parsed.errors.empty() && parsed.resource.entries.size() == count;
}

// The end of a piece and the hash of its body.
struct BodyScan {
  size_t end;
  uint64_t hash;
};

// Mixes sixteen bytes into a body hash: their two words multiplied
// together, each with a constant of its own, and the product taken into
// the hash so far, turned. The multiply does not wait for the hash, so
// the steps of a long body overlap; turning the hash at each step makes
// the order of the blocks count.
inline void mix(uint64_t& hash, uint64_t low, uint64_t high) {
  hash = std::rotl(hash, 23) ^
         vesk::detail::fold_multiply(low ^ 0xe7037ed1a0b428dbULL, high ^ 0x8ebc6af09c88c6e3ULL);
}

// The piece whose body starts at `from`: it runs on to the first line
// start after `from` (just after a line feed) whose byte is a letter, "-"
// or "#", or to the end of `text`. The body's bytes are hashed as they are
// scanned, sixteen a step; equal bodies hash alike.
BodyScan scan_body(std::string_view text, size_t from) {
  const char* data = text.data();
  const size_t size = text.size();
  uint64_t hash = 0x589965cc75374cc3ULL;
  size_t i = from;
  size_t end = size;
  bool found = false;
  // Most blocks hold no line feed: the bytes after each are looked at only
  // in a block that has one.
  for (; i + 17 <= size; i += 16) {
    if (vesk::class_mask16<vesk::kLineFeedByte>(data + i) != 0) {
      const unsigned mask = detail::entry_line_starts(data + i);
      if (mask != 0) {
        end = i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
        found = true;
        break;
      }
    }
    mix(hash, vesk::load_word(data + i), vesk::load_word(data + i + 8));
  }
  if (!found) {
    for (size_t j = i; j + 1 < size; ++j) {
      if (data[j] == '\n' && detail::starts_entry_line(static_cast<unsigned char>(data[j + 1]))) {
        end = j + 1;
        break;
      }
    }
  }
  // The rest, sixteen bytes a step, the last step padded with zeros. Where
  // the text goes on past the step, its sixteen bytes are read in place and
  // the bytes past the piece cleared in the words: a copy through a padded
  // block would make each word wait for the bytes stored into it.
  for (; i < end; i += 16) {
    const size_t count = std::min<size_t>(16, end - i);
    uint64_t low;
    uint64_t high;
    if (std::endian::native == std::endian::little && i + 16 <= size) {
      low = vesk::load_word(data + i);
      high = vesk::load_word(data + i + 8);
      if (count < 8) {
        low &= (uint64_t{1} << (8 * count)) - 1;
        high = 0;
      } else if (count < 16) {
        high &= (uint64_t{1} << (8 * (count - 8))) - 1;
      }
    } else {
      char block[16] = {};
      std::memcpy(block, data + i, count);
      low = vesk::load_word(block);
      high = vesk::load_word(block + 8);
    }
    mix(hash, low, high);
  }
  return {end, vesk::detail::fold_multiply(hash, 0xa0761d6478bd642fULL ^ (end - from))};
}

}  // namespace

// Inlined into its one caller, whose loop would otherwise save and restore
// its registers around every lookup.
[[gnu::always_inline]] inline uint32_t EntryReuse::find(std::string_view body, uint64_t hash, bool term) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  const auto tag = static_cast<uint32_t>(hash >> 32);
  for (size_t at = hash & mask; slots_[at].index != 0; at = (at + 1) & mask) {
    if (slots_[at].tag != tag) continue;
    const Known& known = known_[slots_[at].index - 1];
    if (known.hash == hash && known.term == term && known.body == body) return slots_[at].index - 1;
  }
  return kNone;
}

void EntryReuse::add(uint32_t index) {
  if (2 * (known_.size() + 1) > slots_.size()) grow();
  place(index);
}

void EntryReuse::place(uint32_t index) {
  const size_t mask = slots_.size() - 1;
  const uint64_t hash = known_[index].hash;
  size_t at = hash & mask;
  while (slots_[at].index != 0) at = (at + 1) & mask;
  slots_[at] = Slot{static_cast<uint32_t>(hash >> 32), index + 1};
}

void EntryReuse::grow() { make_room(known_.size() + 1); }

void EntryReuse::make_room(size_t bodies) {
  size_t size = slots_.empty() ? 1024 : slots_.size();
  while (2 * bodies > size) size *= 2;
  if (size == slots_.size()) return;
  slots_.assign(size, Slot{});
  for (uint32_t i = 0; i < known_.size(); ++i) place(i);
}

std::optional<EntryReuse::Pieces> EntryReuse::parse(const SharedSourceSlice& source, uint32_t nesting_limit) {
  const uint32_t number = ++sources_;
  const std::string_view text = source.text();
  const uint64_t start = source.start();

  // Where each piece's tree comes from.
  enum class From : uint8_t {
    kKnown,    // a known body's tree
    kFirst,    // entry `entry` of the first parse (the first piece of a new body)
    kWaiting,  // the first parse's tree of a body new in this source, or a parse of its own
    kSecond,   // entry `entry` of the second parse
  };
  struct Piece {
    std::string_view id;
    SourceRange range;
    uint64_t hash;
    uint64_t id_hash;  // hash_text(id), for the bundle's table and the table of ids below
    uint32_t known;
    uint32_t entry;
    From from;
    bool term;

    std::string_view body(std::string_view text, uint64_t start) const {
      const size_t from = static_cast<size_t>(id.data() + id.size() - text.data());
      return text.substr(from, static_cast<size_t>(range.end - start) - from);
    }
  };
  std::vector<Piece> pieces;
  pieces.reserve(pieces_expected_);
  // The pieces, cut: each runs on to the next line that starts with a
  // letter or "-"; one starting with "#" (a comment, which may belong to
  // the entry after it) refuses the source.
  for (size_t at = 0; at < text.size();) {
    const bool term = text[at] == '-';
    const size_t id_start = at + (term ? 1 : 0);
    if (id_start >= text.size() || !detail::is_alpha(static_cast<unsigned char>(text[id_start]))) return std::nullopt;
    // No line break in an id: the piece ends after it.
    const size_t id_end = detail::identifier_end(text.data(), id_start + 1, text.size());
    const auto [end, hash] = scan_body(text, id_end);
    const std::string_view id = text.substr(id_start, id_end - id_start);
    pieces.push_back(
        Piece{id, SourceRange{start + at, start + end}, hash, vesk::hash_text(id), 0, 0, From::kKnown, term});
    if (end < text.size() && text[end] == '#') return std::nullopt;
    at = end;
  }
  pieces_expected_ = pieces.size();
  // Room for every piece to be a new body, made at once instead of by
  // doubling the table (and placing every known body again) as they come.
  make_room(known_.size() + pieces.size());

  // Each piece's body looked up.
  std::vector<SourceRange> first;
  for (size_t i = 0; i < pieces.size(); ++i) {
    Piece& piece = pieces[i];
    const std::string_view body = piece.body(text, start);
    uint32_t found = find(body, piece.hash, piece.term);
    if (found == kNone) {
      found = static_cast<uint32_t>(known_.size());
      known_.push_back(Known{.body = body, .hash = piece.hash, .term = piece.term});
      add(found);
    }
    Known& known = known_[found];
    piece.known = found;
    if (known.node == nullptr && known.source != number) {
      // New, or left without a tree by a refused source: parsed here.
      known.body = body;
      known.source = number;
      piece.from = From::kFirst;
      piece.entry = static_cast<uint32_t>(first.size());
      first.push_back(piece.range);
    } else if (known.node != nullptr && (known.reference_free || known.source != number)) {
      known.source = number;
      piece.from = From::kKnown;
    } else {
      piece.from = From::kWaiting;
    }
  }

  const ParseResult parsed = parse_ranges(source, first, nesting_limit, /*note_references=*/true);
  if (!one_entry_each(parsed, first.size())) return std::nullopt;
  // Kept first: every tree taken from the parse below lives in it.
  const auto first_storage = static_cast<uint32_t>(storages_.size());
  storages_.push_back(parsed.storage);
  for (const Piece& piece : pieces) {
    if (piece.from != From::kFirst) continue;
    Known& known = known_[piece.known];
    const Entry& entry = parsed.resource.entries[piece.entry];
    known.node = node_of(entry, known.term);
    if (known.node == nullptr) return std::nullopt;
    known.storage = first_storage;
    known.references_begin = static_cast<uint32_t>(references_.size());
    if (known.term) {
      const auto& node = *static_cast<const Term*>(known.node);
      known.references_known = add_entry_references(parsed, node, &node.value, references_);
    } else {
      const auto& node = *static_cast<const Message*>(known.node);
      known.references_known = add_entry_references(parsed, node, node.value ? &*node.value : nullptr, references_);
    }
    known.references_end = static_cast<uint32_t>(references_.size());
    known.reference_free = known.references_known && known.references_begin == known.references_end;
  }

  // The first piece of each id of this source, by id, for the check
  // below; made when first needed.
  std::vector<uint32_t> id_slots;
  auto first_piece = [&](std::string_view id, bool term) -> const Piece* {
    const auto slot_hash = [](uint64_t id_hash, bool is_term) { return id_hash ^ (is_term ? 1 : 0); };
    if (id_slots.empty()) {
      size_t size = 16;
      while (size < 2 * pieces.size()) size *= 2;
      id_slots.assign(size, 0);
      for (uint32_t i = 0; i < pieces.size(); ++i) {
        size_t at = slot_hash(pieces[i].id_hash, pieces[i].term) & (size - 1);
        for (; id_slots[at] != 0; at = (at + 1) & (size - 1)) {
          const Piece& other = pieces[id_slots[at] - 1];
          if (other.term == pieces[i].term && other.id == pieces[i].id) break;
        }
        if (id_slots[at] == 0) id_slots[at] = i + 1;
      }
    }
    const size_t mask = id_slots.size() - 1;
    for (size_t at = slot_hash(vesk::hash_text(id), term) & mask; id_slots[at] != 0; at = (at + 1) & mask) {
      const Piece& piece = pieces[id_slots[at] - 1];
      if (piece.term == term && piece.id == id) return &piece;
    }
    return nullptr;
  };
  // Whether a format call in this source's bundle that is inside the tree
  // of `known` can never come back to it: each message or term the tree
  // references is, in this source, missing or without references itself.
  auto closed = [&](const Known& known) {
    if (known.reference_free) return true;
    if (!known.references_known) return false;
    for (uint32_t r = known.references_begin; r < known.references_end; ++r) {
      const Piece* target = first_piece(references_[r].id, references_[r].term);
      if (target != nullptr && !known_[target->known].reference_free) return false;
    }
    return true;
  };

  // A piece waiting for a body new in this source, or for one whose tree
  // this source has already taken, takes that tree when no format call
  // can come back to it (see `closed`); else it is parsed again.
  std::vector<SourceRange> second;
  for (Piece& piece : pieces) {
    if (piece.from != From::kWaiting) continue;
    if (closed(known_[piece.known])) {
      piece.from = From::kKnown;
    } else {
      piece.from = From::kSecond;
      piece.entry = static_cast<uint32_t>(second.size());
      second.push_back(piece.range);
    }
  }
  std::optional<ParseResult> again;
  if (!second.empty()) {
    again.emplace(parse_ranges(source, second, nesting_limit));
    if (!one_entry_each(*again, second.size())) return std::nullopt;
    storages_.push_back(again->storage);
  }

  Pieces out;
  out.entries.resize(pieces.size());
  // The storages the entries' trees live in, by index: as many as the
  // pieces at most, where a mark per storage would cost every storage so
  // far for each source.
  std::vector<uint32_t> used;
  used.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    const Known& known = known_[piece.known];
    const void* node = known.node;
    if (piece.from == From::kSecond) {
      node = node_of(again->resource.entries[piece.entry], known.term);
      if (node == nullptr) return std::nullopt;
      used.push_back(static_cast<uint32_t>(storages_.size() - 1));
    } else {
      used.push_back(known.storage);
    }
    HeldEntry& held = out.entries[i];
    held.id = piece.id;
    held.id_hash = piece.id_hash;
    if (known.term) {
      held.term = static_cast<const Term*>(node);
    } else {
      held.message = static_cast<const Message*>(node);
    }
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  out.storages.reserve(used.size());
  for (const uint32_t index : used) out.storages.push_back(storages_[index]);
  return out;
}

}  // namespace vesk::fluent
