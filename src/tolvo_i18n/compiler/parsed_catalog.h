// ParsedCatalog: the messages and terms of one authored catalog, as the
// compiler caches them and as a link unit carries them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/attribute_index.h"
#include "tolvo_i18n/compiler/source_digest.h"
#include "vesk_fluent/syntax_tree.h"
#include "vesk_support/once_guard.h"
#include "vesk_support/stop.h"
#include "vesk_support/word_loads.h"

namespace tolvo::i18n {

/// Byte range of an identifier in a catalog source.
struct SourceRange {
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive

  bool operator==(const SourceRange&) const = default;
};

struct ParsedCatalog;

/// Message id, or "-" and a term id -> the range of its identifier. Either
/// one array sorted by key (byte-wise), built once and then only searched
/// and listed, or a view of one catalog's message and term tables (see
/// `of_catalog`), which answers the same searches from the tables
/// themselves and is never listed.
class MessageIdRanges {
 public:
  using Entry = std::pair<std::string, SourceRange>;

  MessageIdRanges() = default;
  /// The entries in key order; of two under one key, the later is kept.
  MessageIdRanges(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) add(entry.first, entry.second);
    sort();
  }

  /// The ranges of the messages and terms of `catalog`, a catalog from
  /// intake (no id defined twice), read from its tables when asked: made
  /// in constant time, where the array costs a string per definition. The
  /// view keeps the catalog alive.
  static std::shared_ptr<const MessageIdRanges> of_catalog(std::shared_ptr<const ParsedCatalog> catalog);

  /// Adds an entry. Keys added in order cost a push each; `sort` must run
  /// once every entry is in.
  void add(std::string_view id, SourceRange range) {
    sorted_ = sorted_ && (entries_.empty() || entries_.back().first < id);
    entries_.emplace_back(std::string(id), range);
  }
  /// Orders the entries added by key, keeping the last of equal keys.
  void sort() {
    if (sorted_) return;
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // Of each run of equal keys, the last moves to the run's first place.
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
      if (kept != i) entries_[kept] = std::move(entries_[i]);
      ++kept;
    }
    entries_.resize(kept);
    sorted_ = true;
  }
  void reserve(size_t count) { entries_.reserve(count); }

  /// The range of `id`, if it has one.
  std::optional<SourceRange> find(std::string_view id) const {
    if (catalog_ != nullptr) return find_in_catalog(id);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& entry, std::string_view key) { return entry.first < key; });
    if (at != entries_.end() && at->first == id) return at->second;
    return std::nullopt;
  }
  /// The range of `id`; its absence is an internal invariant failure.
  SourceRange at(std::string_view id) const {
    const std::optional<SourceRange> found = find(id);
    if (!found) vesk::stop("message id range is missing");
    return *found;
  }
  size_t size() const;
  /// The entries in key order; a view of a catalog has none to list.
  std::vector<Entry>::const_iterator begin() const { return listed().begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::optional<SourceRange> find_in_catalog(std::string_view id) const;
  const std::vector<Entry>& listed() const {
    if (catalog_ != nullptr) vesk::stop("message id ranges of a catalog view listed");
    return entries_;
  }

  std::vector<Entry> entries_;
  bool sorted_ = true;  // whether every key was added after a smaller one
  std::shared_ptr<const ParsedCatalog> catalog_;  // set for a view of a catalog's tables
};

struct PatternFactTable;

/// The first eight bytes of `id` read into a word, zero-padded: one read
/// of eight bytes, or of a shorter id overlapping reads that cover it,
/// instead of a copy of a length known only at run time, which costs a
/// call.
inline uint64_t message_id_head(std::string_view id) { return vesk::head_word(id.data(), id.size()); }

/// The same word with the id's first byte highest: where the words of two
/// ids differ, they order the ids as a byte-wise comparison does (the
/// padding sorts a shorter id first); equal words leave the order to the
/// bytes after the eighth and the lengths.
inline uint64_t message_id_order_word(std::string_view id) {
  const uint64_t head = message_id_head(id);
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(head);
  return head;
}

/// A key of a hash table of message ids: the id and its first eight bytes
/// read into a word (zero-padded). Keys compare the word and the length
/// first, so that an id of at most eight bytes is matched without reading
/// its text, and a probe that meets another id seldom reads it.
struct MessageIdKey {
  std::string_view id;
  uint64_t head = 0;

  MessageIdKey() = default;
  explicit MessageIdKey(std::string_view text) : id(text), head(message_id_head(text)) {}
  bool operator==(const MessageIdKey& other) const {
    return head == other.head && id.size() == other.id.size() &&
           (id.size() <= sizeof head ||
            std::memcmp(id.data() + sizeof head, other.id.data() + sizeof head, id.size() - sizeof head) == 0);
  }
};

/// A hash of a message id whose every bit depends on every byte, quick for
/// the short ids of catalogs: the id is read a word at a time (its last
/// word overlapping the one before; an id under eight bytes in two or
/// three overlapping reads that cover it), each word folded in by a
/// multiply, and the sum mixed at the end. Lookups only: no output depends
/// on it.
inline uint64_t message_id_hash(std::string_view id) {
  constexpr uint64_t kFold = 0x9E3779B97F4A7C15ULL;
  const char* p = id.data();
  const size_t n = id.size();
  const auto fold = [](uint64_t h, uint64_t word) {
    h = (h ^ word) * kFold;
    return h ^ (h >> 29);
  };
  uint64_t h = kFold ^ n;
  if (n >= 8) {
    size_t at = 0;
    for (; at + 8 < n; at += 8) h = fold(h, vesk::load_word(p + at));
    h = fold(h, vesk::load_word(p + n - 8));
  } else if (n >= 4) {
    h = fold(h, vesk::load_word<uint32_t>(p) | (uint64_t{vesk::load_word<uint32_t>(p + n - 4)} << 32));
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    h = fold(h, byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16));
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 32);
}

/// Hash of a `MessageIdKey`: `message_id_hash`, whose low bits are well
/// mixed.
struct MessageIdHash {
  size_t operator()(const MessageIdKey& key) const { return message_id_hash(key.id); }
};

/// Message id -> its message, for lookups that need no order: one
/// open-addressing array, at most three quarters full, of 24-byte slots. A slot
/// holds the id's first eight bytes (zero-padded), its length and the high
/// half of its hash, so that an id of at most eight bytes is matched
/// without reading its text and a probe that meets another id is nearly
/// always told apart without it; a longer id compares the rest with the
/// message's own identifier. The table stays valid as long as the
/// messages it points to, in every copy of the catalog.
class MessageTable {
 public:
  /// Room for `count` messages without growing.
  void reserve(size_t count) {
    size_t size = 16;
    while (3 * size < 4 * count) size *= 2;
    if (size > slots_.size()) rebuild(size);
  }
  /// Adds `message` (not null) under its own identifier, unless a message
  /// of that identifier is there already.
  void insert(const vesk::fluent::Message* message) { insert(message->id.name.text(), message); }
  /// The same, for a caller that has `id`, the message's identifier (the
  /// message itself is then not read).
  void insert(std::string_view id, const vesk::fluent::Message* message) {
    if (4 * (count_ + 1) > 3 * slots_.size()) rebuild(slots_.empty() ? 16 : 2 * slots_.size());
    const uint64_t hash = message_id_hash(id);
    const uint64_t head = message_id_head(id);
    Slot& slot = slots_[probe(id, head, hash)];
    if (slot.message != nullptr) return;
    slot = Slot{head, static_cast<uint32_t>(id.size()), static_cast<uint32_t>(hash >> 32), message};
    ++count_;
  }
  /// The message of `id`, or null.
  const vesk::fluent::Message* find(std::string_view id) const {
    if (slots_.empty()) return nullptr;
    return slots_[probe(id, message_id_head(id), message_id_hash(id))].message;
  }
  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t head = 0;  // the id's first eight bytes, zero-padded
    uint32_t size = 0;  // the id's length
    uint32_t hash = 0;  // the high half of the id's hash
    const vesk::fluent::Message* message = nullptr;  // null: a free slot
  };

  // The index of the slot of `id` (whose message_id_head is `head`), or of
  // the free slot where it would go.
  size_t probe(std::string_view id, uint64_t head, uint64_t hash) const {
    const auto high = static_cast<uint32_t>(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.message == nullptr) return at;
      if (slot.head == head && slot.size == id.size() && slot.hash == high &&
          (id.size() <= sizeof head || slot.message->id.name.text().substr(sizeof head) == id.substr(sizeof head)))
        return at;
    }
  }
  void rebuild(size_t size) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.message != nullptr) insert(slot.message);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  size_t count_ = 0;
};

/// Identifier -> definition (a message or a term) of one catalog: one
/// array sorted by identifier (byte-wise), filled once and then only read.
/// The table holds no node itself: each entry points into storage that
/// one of its keepers owns (a whole parse tree, or a single node), and its
/// identifier views text that a keeper or the node owns, so that a parse
/// of thousands of messages costs one array and one shared owner instead
/// of a tree node, a string and a counted pointer per message. Copies share
/// the keepers and stay valid on their own.
template <class Node>
class DefinitionTable {
 public:
  using value_type = std::pair<std::string_view, const Node*>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  /// Keeps `owner` alive with the table: the storage of the nodes that
  /// `append` is given.
  void keep(std::shared_ptr<const void> owner) { keepers_.push_back(std::move(owner)); }
  /// Appends `node` under `id`, which must sort after every key before it;
  /// both must live as long as something `keep` was given.
  void append(std::string_view id, const Node* node) {
    if (!entries_.empty() && !precedes(entries_.back().first, id)) vesk::stop("definitions appended out of order");
    entries_.emplace_back(id, node);
  }
  /// Adds `node` under `id` in any order, the table owning both; of two
  /// under one key the later wins once `sort` has run. Until then the
  /// table may not be read.
  void add(std::string id, std::shared_ptr<const Node> node) {
    std::string_view key;
    if (node != nullptr && node->id.name.text() == id) {
      key = node->id.name.text();
    } else {
      auto owned = std::make_shared<const std::string>(std::move(id));
      key = *owned;
      keepers_.push_back(std::move(owned));
    }
    sorted_ = sorted_ && (entries_.empty() || entries_.back().first < key);
    entries_.emplace_back(key, node.get());
    if (node != nullptr) keepers_.push_back(std::move(node));
  }
  /// Orders what `add` gave, keeping the last of equal keys.
  void sort() {
    if (sorted_) return;
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
      entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
    sorted_ = true;
  }
  void reserve(size_t count) { entries_.reserve(count); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return checked().begin(); }
  const_iterator end() const { return entries_.end(); }
  /// The entry of `id`, or `end()`.
  const_iterator find(std::string_view id) const {
    const auto at = std::lower_bound(begin(), end(), id,
                                     [](const value_type& entry, std::string_view key) { return entry.first < key; });
    return at != end() && at->first == id ? at : end();
  }
  bool contains(std::string_view id) const { return find(id) != end(); }
  /// The node of `id`; its absence is an internal invariant failure.
  const Node* at(std::string_view id) const {
    const auto found = find(id);
    if (found == end()) vesk::stop("definition is missing");
    return found->second;
  }

 private:
  // Whether `a` sorts before `b` byte-wise. Their order words settle nearly
  // every pair; ids whose words tie compare the rest in place
  // rather than by a library call.
  static bool precedes(std::string_view a, std::string_view b) {
    const uint64_t a_word = message_id_order_word(a);
    const uint64_t b_word = message_id_order_word(b);
    if (a_word != b_word) return a_word < b_word;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = std::min<size_t>(common, sizeof a_word); i < common; ++i) {
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
  }
  const std::vector<value_type>& checked() const {
    if (!sorted_) vesk::stop("definitions read before they were sorted");
    return entries_;
  }

  std::vector<value_type> entries_;
  std::vector<std::shared_ptr<const void>> keepers_;
  bool sorted_ = true;  // whether every key came after a smaller one (or `sort` ran)
};

/// One parsed catalog. The tree nodes are shared: copying a catalog shares
/// its messages and terms; a catalog from intake points into the tree of
/// its parse, which its tables keep alive with its source and arena.
struct ParsedCatalog {
  SourceDigest digest;  // sha256_hex of the source the catalog was parsed from
  /// Every message by its identifier, in byte-wise order.
  DefinitionTable<vesk::fluent::Message> messages;
  /// Every term by its identifier without the hyphen, in byte-wise order.
  DefinitionTable<vesk::fluent::Term> terms;
  /// `messages` by hash: given by whoever builds the catalog, or made by
  /// the first lookup of a catalog that asks for one (`hash_lookups`, as
  /// intake's do, for more than a few messages), so that a catalog never
  /// looked up by id (most of the translations a compile takes in) hashes
  /// none of its ids. Lookups in a catalog with neither search `messages`.
  /// The first lookup makes it once, under `message_table_made_`, so
  /// threads may look up at once. Not part of equality; not to be set while
  /// another thread looks up.
  mutable std::shared_ptr<const MessageTable> message_table;
  bool hash_lookups = false;
  /// Whether intake found the source free of bidi-control characters: so
  /// are then the text elements of the tree parsed from it, and its string
  /// literals decode to none (those with escapes were checked one by one).
  /// Not part of equality.
  bool bidi_checked = false;
  /// The facts of the value and attribute patterns of `messages` and
  /// `terms` by pattern number, built by intake (null elsewhere: the facts
  /// are then worked out where asked). Not part of equality.
  std::shared_ptr<const PatternFactTable> pattern_facts;
  /// The places in `messages` of the messages with a comment, listed in
  /// source order (the order of their nodes in memory), found by intake
  /// while the tree is fresh (absent elsewhere: every message is then
  /// looked at), so that a pass over the `@param` declarations of a whole
  /// project reads only the messages that may have some, one after the
  /// other. Not part of equality.
  std::optional<std::vector<uint32_t>> commented;
  /// The attribute indexes of its messages with many attributes, made by
  /// their first lookup (`find_attribute`). Not part of equality.
  mutable std::shared_ptr<AttributeLookup> attribute_lookup;

  /// Whether message `id` is defined.
  bool has_message(std::string_view id) const {
    if (const MessageTable* table = lookup_table()) return table->find(id) != nullptr;
    return messages.contains(id);
  }

  /// The message `id`, or null.
  const vesk::fluent::Message* find_message(std::string_view id) const {
    if (const MessageTable* table = lookup_table()) return table->find(id);
    const auto found = messages.find(id);
    return found == messages.end() ? nullptr : found->second;
  }

  /// The first attribute named `name` of `message`, a message of this
  /// catalog, or null.
  const vesk::fluent::Attribute* find_attribute(const vesk::fluent::Message& message, std::string_view name) const {
    if (message.attributes.size() <= AttributeLookup::kScannedAttributes) return scan_attributes(message, name);
    if (attribute_lookup == nullptr) attribute_lookup = std::make_shared<AttributeLookup>();
    return attribute_lookup->find(message, name);
  }

  /// Equal digests and equal trees under equal keys.
  bool operator==(const ParsedCatalog& other) const;

 private:
  // `message_table`, made now if the catalog asks for one; null when
  // lookups search `messages`.
  const MessageTable* lookup_table() const {
    // A few messages are found as soon by a search of `messages`, without
    // a table of their own.
    if (hash_lookups && messages.size() > kSearchedMessages) {
      message_table_made_.run([this] {
        if (message_table != nullptr) return;
        auto table = std::make_shared<MessageTable>();
        table->reserve(messages.size());
        for (const auto& [id, message] : messages) table->insert(id, message);
        message_table = std::move(table);
      });
    }
    return message_table.get();
  }

  // Catalogs of up to this many messages make no table.
  static constexpr size_t kSearchedMessages = 8;
  // Pending until the first lookup of a catalog with `hash_lookups` has
  // made (or found) `message_table`.
  vesk::OnceGuard message_table_made_ = vesk::OnceGuard::armed();
};

}  // namespace tolvo::i18n
