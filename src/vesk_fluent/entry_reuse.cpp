// EntryReuse: cutting a source into pieces, the table of known bodies, and
// the two parses of what is new.
#include "vesk_fluent/entry_reuse.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <utility>
#include <variant>

#include "vesk_fluent/identifier_scan.h"
#include "vesk_support/text_hash.h"

namespace vesk::fluent {
namespace {

// Whether pattern `p` of `parsed` (a parse that noted its references)
// references variables only.
bool references_variables_only(const ParseResult& parsed, const Pattern& p) {
  const std::vector<size_t>& ends = parsed.pattern_reference_ends;
  if (p.index == kUnnumberedPattern || p.index >= ends.size()) return false;
  const size_t from = p.index == 0 ? 0 : ends[p.index - 1];
  for (size_t i = from; i < ends[p.index]; ++i) {
    if (parsed.pattern_references[i].kind != PatternReference::Kind::kVariable) return false;
  }
  return true;
}

template <class T>
bool entry_references_variables_only(const ParseResult& parsed, const T& entry, const Pattern* value) {
  if (value != nullptr && !references_variables_only(parsed, *value)) return false;
  for (const Attribute& attribute : entry.attributes) {
    if (!references_variables_only(parsed, attribute.value)) return false;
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

// The first line start after `from` (just after a line feed) whose byte
// is a letter, "-" or "#", or the end of `text`: sixteen line feeds a step
// where SSE2 is there.
size_t next_entry_line(std::string_view text, size_t from) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i hyphen = _mm_set1_epi8('-');
  const __m128i hash = _mm_set1_epi8('#');
  for (; i + 17 <= size; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    const __m128i start =
        _mm_or_si128(detail::ascii_letters(next), _mm_or_si128(_mm_cmpeq_epi8(next, hyphen), _mm_cmpeq_epi8(next, hash)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, line_feed), start)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
  }
#endif
  for (; i + 1 < size; ++i) {
    const auto next = static_cast<unsigned char>(data[i + 1]);
    if (data[i] == '\n' && (detail::is_alpha(next) || next == '-' || next == '#')) return i + 1;
  }
  return size;
}

}  // namespace

uint32_t EntryReuse::find(std::string_view body, uint64_t hash, bool term) const {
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

void EntryReuse::prefetch(uint64_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void EntryReuse::prefetch_known(uint64_t hash) const {
  if (slots_.empty()) return;
  const Slot& slot = slots_[hash & (slots_.size() - 1)];
  if (slot.index != 0) {
    const Known& known = known_[slot.index - 1];
    __builtin_prefetch(&known);
  }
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

void EntryReuse::grow() {
  slots_.assign(slots_.empty() ? 1024 : 2 * slots_.size(), Slot{});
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
    const size_t end = next_entry_line(text, at);
    const size_t id_end = detail::identifier_end(text.data(), id_start + 1, end);
    const std::string_view id = text.substr(id_start, id_end - id_start);
    const uint64_t hash = vesk::hash_text(text.substr(id_end, end - id_end));
    pieces.push_back(Piece{id, SourceRange{start + at, start + end}, hash, 0, 0, From::kKnown, term});
    if (end < text.size() && text[end] == '#') return std::nullopt;
    at = end;
  }
  pieces_expected_ = pieces.size();

  // Each piece's body looked up, the slots of later pieces fetched ahead
  // and then their known bodies: a large table is a wait for memory at
  // each step.
  constexpr size_t kSlotsAhead = 16;
  constexpr size_t kKnownAhead = 8;
  std::vector<SourceRange> first;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i + kSlotsAhead < pieces.size()) prefetch(pieces[i + kSlotsAhead].hash);
    if (i + kKnownAhead < pieces.size()) prefetch_known(pieces[i + kKnownAhead].hash);
    Piece& piece = pieces[i];
    const std::string_view body = piece.body(text, start);
    uint32_t found = find(body, piece.hash, piece.term);
    if (found == kNone) {
      found = static_cast<uint32_t>(known_.size());
      known_.push_back(Known{body, piece.hash, nullptr, 0, 0, piece.term, false});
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
    if (known.term) {
      const auto& node = *static_cast<const Term*>(known.node);
      known.reference_free = entry_references_variables_only(parsed, node, &node.value);
    } else {
      const auto& node = *static_cast<const Message*>(known.node);
      known.reference_free = entry_references_variables_only(parsed, node, node.value ? &*node.value : nullptr);
    }
  }

  // A piece waiting for a body new in this source takes its tree when the
  // entry references no message or term; else it is parsed again, as is a
  // piece whose tree this source has already taken.
  std::vector<SourceRange> second;
  for (Piece& piece : pieces) {
    if (piece.from != From::kWaiting) continue;
    if (known_[piece.known].reference_free) {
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
  out.entries.reserve(pieces.size());
  std::vector<bool> used(storages_.size(), false);
  for (const Piece& piece : pieces) {
    const Known& known = known_[piece.known];
    const void* node = known.node;
    if (piece.from == From::kSecond) {
      node = node_of(again->resource.entries[piece.entry], known.term);
      if (node == nullptr) return std::nullopt;
      used[storages_.size() - 1] = true;
    } else {
      used[known.storage] = true;
    }
    HeldEntry held{piece.id};
    if (known.term) {
      held.term = static_cast<const Term*>(node);
    } else {
      held.message = static_cast<const Message*>(node);
    }
    out.entries.push_back(held);
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (used[i]) out.storages.push_back(storages_[i]);
  }
  return out;
}

}  // namespace vesk::fluent
