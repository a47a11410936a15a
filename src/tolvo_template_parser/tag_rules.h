// TagRules: the validation rules of one tag, as the caller or the parser states them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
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

}  // namespace tolvo::template_parser
