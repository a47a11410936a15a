// FluentBundle: the messages and terms of Fluent resources for one locale,
// with named functions, and the formatting of their patterns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk_fluent/parser.h"
#include "vesk_fluent/syntax_tree.h"
#include "vesk_fluent/value.h"
#include "vesk_support/once_guard.h"
#include "vesk_support/same_bytes.h"
#include "vesk_support/text_hash.h"

namespace vesk::fluent {

/// An error collected while a pattern is formatted; the formatted text shows
/// a placeholder where it arose.
struct FormatError {
  std::string description;
  bool operator==(const FormatError&) const = default;
};

/// A message or term of a parse (exactly one of the two), which a bundle
/// holds under `id`: its own id, or that of another entry of the same text
/// after the id (see EntryReuse).
struct HeldEntry {
  std::string_view id;  // a term's without its hyphen
  const Message* message = nullptr;
  const Term* term = nullptr;
  uint64_t id_hash = 0;  // vesk::hash_text(id), which whoever cut the id has at hand
};

/// The most placeables one format call expands, the patterns of referenced
/// messages and terms included; the next one is an error and ends the call.
inline constexpr size_t kMaxPlaceables = 100;

/// A bundle for one locale. It keeps the parses it is given (their trees
/// and storage) and finds their messages and terms in place; the bundle is
/// immutable once built and may be formatted from any number of calls.
class FluentBundle {
 public:
  /// A bundle for `locale`, a BCP 47 language identifier; its cardinal
  /// plural rules come from the platform's locale data (with its fallback),
  /// loaded at the first plural selection (once, also when several threads
  /// select at once).
  explicit FluentBundle(std::string locale);
  ~FluentBundle();
  FluentBundle(FluentBundle&&) noexcept;
  FluentBundle& operator=(FluentBundle&&) noexcept;

  const std::string& locale() const { return locale_; }

  /// Whether placeables are wrapped in U+2068 and U+2069 in patterns of more
  /// than one element (on by default).
  void set_use_isolating(bool on) { use_isolating_ = on; }
  bool use_isolating() const { return use_isolating_; }

  /// Registers `function` under `name`; false, and nothing changed, when the
  /// name is taken.
  bool add_function(std::string name, FluentFunction function);

  /// Adds the messages and terms of the parse `parsed` (comments and junk
  /// are skipped), keeping the parse. A message or term whose id the bundle
  /// already holds is not added; each such conflict is one text of the
  /// result, in source order.
  std::vector<std::string> add_resource(ParseResult parsed);

  /// Adds `entries` in order, each under its id (hashed as `id_hash`
  /// says), keeping `storages`, the
  /// storages of the parses their nodes and ids live in (ids may also
  /// borrow texts the caller keeps alive as long as the bundle). A message
  /// or term whose id the bundle already holds is not added; each such
  /// conflict is one text of the result, as add_resource gives it. Into a
  /// bundle that holds no message or term yet, entries whose message ids
  /// rise in byte order, and whose term ids do (as a compiled text's do),
  /// cannot conflict: they are kept as they come, and the tables that find
  /// them by id are made at the first lookup, which many bundles never
  /// see.
  std::vector<std::string> add_entries(std::span<const HeldEntry> entries,
                                       std::span<const std::shared_ptr<TreeStorage>> storages);

  /// The message `id`, or null.
  const Message* message(std::string_view id) const;
  /// The message of each of `ids`, or null, in `found` (as many as `ids`):
  /// what `message` gives for each.
  /// With `kept_ids` (as many as `ids`), each found message's id is also
  /// given as the bundle holds it: the same bytes, borrowed from the text
  /// the message was added from, for a caller that would rather keep a
  /// view of that text than a copy of its own; empty where none is found.
  void find_messages(std::span<const std::string_view> ids, std::span<const Message*> found,
                     std::span<std::string_view> kept_ids = {}) const;
  /// The message the bundle added `place`-th (from 0, counting the
  /// messages it added, in the order added) when it holds it under exactly
  /// the bytes of `id`, else null. For a caller that knows where in its
  /// texts a message lies: one read of the bundle's list instead of a
  /// lookup, and what `message(id)` gives whenever it is not null. With
  /// `kept_id`, the id as the bundle holds it goes there (as with
  /// `find_messages`).
  const Message* message_added_at(size_t place, std::string_view id, std::string_view* kept_id = nullptr) const {
    return messages_.added_at(place, id, kept_id);
  }
  /// The term `id` (without its hyphen), or null.
  const Term* term(std::string_view id) const;
  /// The function `name`, or null.
  const FluentFunction* function(std::string_view name) const;

  /// Formats `pattern` (of this bundle's messages) with `args`, appending the
  /// errors that arise to `errors`.
  std::string format_pattern(const Pattern& pattern, const FluentArgs& args, std::vector<FormatError>& errors) const;

  /// The plural category ("zero", "one", "two", "few", "many", "other") of
  /// `number` in the bundle's locale; "other" without plural data.
  std::string plural_category(const FluentNumber& number) const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  template <class T>
  using ById = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

  /// Messages or terms by id: open addressing over items of the kept
  /// parses, which never move. An item's id is the id it was added under
  /// (its own identifier's text, or the id add_entries gave it), kept
  /// beside it, so that a lookup reads one slot, one entry and the id's
  /// bytes, never the node. Items the bundle appends without their slots
  /// (`append_rising`) are placed at the first lookup or insert.
  template <class T>
  class Table {
   public:
    bool empty() const { return items_.empty(); }
    const T* find(std::string_view id) const;
    /// The same, `hash` being the id's hash_text.
    const T* find(std::string_view id, size_t hash) const;
    /// find() of each of `ids` into `found`, a group at a time; with
    /// `kept_ids`, the id each found item was added under into it.
    void find_all(std::span<const std::string_view> ids, std::span<const T*> found,
                  std::span<std::string_view> kept_ids) const;
    /// The item added `place`-th when it was added under `id`, else null.
    const T* added_at(size_t place, std::string_view id, std::string_view* kept_id) const {
      if (place >= items_.size()) return nullptr;
      const Item& item = items_[place];
      if (item.id.size() != id.size()) return nullptr;
      // Ids of 16 to 32 bytes (a compiled catalog's all are) compared as
      // their first and last sixteen, in registers.
      if (id.size() >= 16 && id.size() <= 32) {
        if (!vesk::same_covering_words<vesk::detail::Wide>(item.id.data(), id.data(), id.size())) return nullptr;
      } else if (!vesk::same_bytes(item.id.data(), id.data(), id.size())) {
        return nullptr;
      }
      if (kept_id != nullptr) *kept_id = item.id;
      return item.value;
    }
    /// Adds `value` under its id; false, and nothing changed, when the id
    /// is taken.
    bool insert(const T& value) { return insert(id_of(value), value); }
    /// The same under `id`, which must live as long as the table.
    bool insert(std::string_view id, const T& value) { return insert(id, value, vesk::hash_text(id)); }
    /// The same, `hash` being the id's hash_text.
    bool insert(std::string_view id, const T& value, uint64_t hash);
    /// Makes room for `count` more items, so that adding them places no
    /// item twice.
    void reserve(size_t count);

   private:
    // The bundle appends rising ids without their slots (`append_rising`).
    friend class FluentBundle;
    static std::string_view id_of(const T& value) { return value.id.name.text(); }
    // Leaves the slots of the items appended since the last lookup or
    // insert to be made at the next one (once, also when several threads
    // look up at once): the items' ids must all differ.
    void defer_index();
    struct Item;
    const Item* find_item(std::string_view id, size_t hash) const;
    struct Slot {
      uint32_t hash = 0;   // the low bits of the id's hash
      uint32_t index = 0;  // index into items_ + 1; 0 for an empty slot
    };
    void place(size_t hash, uint32_t index) const;
    void grow_slots(size_t size) const;
    // Places the items appended without their slots, once.
    void index() const {
      if (unindexed_.pending()) index_slowly();
    }
    void index_slowly() const;
    struct Item {
      std::string_view id;  // the id it was added under
      const T* value;       // into the bundle's parses
    };
    std::vector<Item> items_;
    // A power of two, at most three quarters full: a probe seldom leaves
    // the cache line of its first slot, and the tables of a catalog's
    // bundles, which it keeps, take little room. Changed by a const
    // lookup only when it places the items appended without their slots.
    mutable std::vector<Slot> slots_;
    // Pending while items appended without their slots wait to be placed.
    vesk::OnceGuard unindexed_;
  };

  /// Appends `entries` to the tables, both empty, without their slots,
  /// when the ids of its messages rise in byte order and so do those of
  /// its terms: then none conflicts. Otherwise leaves the tables empty and
  /// returns false.
  bool append_rising(std::span<const HeldEntry> entries);

  struct PluralRules;

  std::string locale_;
  bool use_isolating_ = true;
  std::unique_ptr<PluralRules> plural_rules_;
  /// The parses whose messages and terms the tables point to; their
  /// entries stay where they are when the list grows.
  std::vector<ParseResult> parses_;
  /// The storages of the entries added by add_entries.
  std::vector<std::shared_ptr<TreeStorage>> storages_;
  Table<Message> messages_;
  Table<Term> terms_;
  ById<FluentFunction> functions_;
};

}  // namespace vesk::fluent
