// TagRules: the validation rules of one tag, as the caller or the parser states them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvo::template_parser {

/// The attributes and slots a tag may and must have, and the known shape of
/// each slot's data. The record checks nothing: empty groups, empty names and
/// duplicates are kept in the order given; the parser gives the fields their
/// effect.
struct TagRules {
  /// Groups of mutually exclusive attribute names; absent allows every
  /// attribute, present and empty allows none.
  std::optional<std::vector<std::vector<std::string>>> allowed_attrs;
  /// Groups of which at least one name must be present.
  std::vector<std::vector<std::string>> required_attrs;
  /// Slot names that fills may use; absent allows every name.
  std::optional<std::vector<std::string>> allowed_slots;
  /// Slots that must be filled.
  std::vector<std::string> required_slots;
  /// Known data fields per slot name, ordered by the names' UTF-8 bytes; a
  /// slot missing here has data of unknown shape.
  std::map<std::string, std::vector<std::string>, std::less<>> slot_data_fields;
};

/// Hash of tag names that also looks up by `std::string_view`.
struct TagNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

/// Tag rules by tag name, as the caller gives them to a parse.
using TagRulesMap = std::unordered_map<std::string, TagRules, TagNameHash, std::equal_to<>>;

}  // namespace tolvo::template_parser
