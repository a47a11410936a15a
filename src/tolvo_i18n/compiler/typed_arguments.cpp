// Typed message arguments: reading and checking.
#include "tolvo_i18n/compiler/typed_arguments.h"

#include <algorithm>

#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_json/reader.h"
#include "vesk_json/record.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

// Argument JSON nests no deeper than a map of records; the limit only has to
// stop hostile texts early.
constexpr uint32_t kArgumentsDepth = 127;

// The position in this list is the field index that read_typed_arguments gets in its record
// callback, where 0 selects the type and the other index the value. Reordering the entries here
// would swap the two strings without any error.
constexpr vesk::json::Field kTaggedArgFields[] = {{"type"}, {"value"}};
constexpr vesk::json::RecordShape kTaggedArgShape{"TaggedArg", kTaggedArgFields};

// Tests the shape only: ASCII text with a "T", then a closing "Z" or a sign somewhere after the
// "T". "2024-05-01T10:00:00+02:00" passes, while "2024-05-01T10:00" has no zone and fails.
bool is_datetime_wire_value(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  const size_t t = text.find('T');
  // Empty text leaves here too, so back() below always has a character to read.
  if (t == std::string_view::npos) return false;
  // The search starts after the "T" because the dashes of the date itself would otherwise count as
  // an offset sign.
  return text.back() == 'Z' || text.find_first_of("+-", t + 1) != std::string_view::npos;
}

bool is_slot_wire_value(std::string_view text) {
  return text.size() >= 13 && text.starts_with("__TOLVO_SLOT_") && text.ends_with("__");
}

I18nError argument_error(std::string code, std::string message) { return I18nError(std::move(code), std::move(message)); }

// The compact form callers write, read without the general reader:
// {"name":{"type":"…","value":"…"},…} with no white space and no escape or
// control character in any string. Anything else gives no result, and the
// general reader reads the text (with its exact error texts).
class CompactArguments {
 public:
  explicit CompactArguments(std::string_view text) : text_(text) {}

  // On false, `out` may still hold the members read before the text left the compact form, so the
  // caller has to clear it. Members are appended in the order given and repeated names are kept;
  // finish sorts that out.
  bool read(std::vector<ArgumentMap::Entry>& out) {
    if (!take('{')) return false;
    if (take('}')) return pos_ == text_.size();
    // A comma obliges another member to follow: a trailing comma brings the loop back to
    // string(name), which fails on the closing brace.
    do {
      std::string_view name, type, value;
      if (!string(name) || !take(':') || !take('{') || !word("\"type\":") || !string(type) || !take(',') ||
          !word("\"value\":") || !string(value) || !take('}')) {
        return false;
      }
      // The three views point into the argument text, so they are copied into strings that outlive
      // it.
      out.emplace_back(std::string(name), TaggedArg{std::string(type), std::string(value)});
    } while (take(','));
    // Anything after the last brace, even a line break, turns the text over to the general reader.
    return take('}') && pos_ == text_.size();
  }

 private:
  bool take(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool word(std::string_view w) {
    // substr throws when its start lies past the end. That cannot happen here, because pos_ moves
    // only over characters already matched.
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  // Gives a view of the bytes between the quotes. It needs no decoding, since a string with an
  // escape is refused below.
  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      // A backslash would need decoding and a bare control character is not valid JSON, so both
      // are left to the general reader. Bytes from 0x80 up pass through unchanged.
      if (c == '\\' || c < 0x20) return false;
      ++pos_;
    }
    return false;
  }

  std::string_view text_;
  // Next unread byte; never greater than text_.size().
  size_t pos_ = 0;
};

}  // namespace

// Binary search, which works only while entries_ is sorted by name; read_typed_arguments therefore
// runs finish before it hands a map out. The pointer refers into entries_ and does not survive a
// later insert.
const TaggedArg* ArgumentMap::find(std::string_view name) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& entry, std::string_view key) { return entry.first < key; });
  // lower_bound yields the first entry not below `name`, which may be a different, larger name,
  // hence the equality test.
  return it != entries_.end() && it->first == name ? &it->second : nullptr;
}

const TaggedArg& ArgumentMap::at(std::string_view name) const {
  const TaggedArg* arg = find(name);
  if (arg == nullptr) vesk::stop("argument looked up by a name it does not have");
  return *arg;
}

void ArgumentMap::insert(std::string name, TaggedArg arg) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& entry, std::string_view key) { return entry.first < key; });
  if (it != entries_.end() && it->first == name) vesk::stop("argument inserted under a name it already has");
  // The position found is the first entry with a larger name, so inserting there keeps the order
  // that find depends on. Later entries shift, and earlier pointers and iterators into the list
  // become invalid.
  entries_.emplace(it, std::move(name), std::move(arg));
}

std::expected<ArgumentMap, vesk::json::Error> read_typed_arguments(std::string_view args_json) {
  using vesk::json::Reader;
  using vesk::json::Result;
  ArgumentMap out;
  std::vector<ArgumentMap::Entry>& entries = out.entries_;
  if (CompactArguments(args_json).read(entries)) return ArgumentMap::finish(std::move(out));
  // The general reader starts again from the first byte, so whatever the compact attempt appended
  // must go first.
  entries.clear();
  TOLVO_TRY_VOID(vesk::json::read_whole(args_json, kArgumentsDepth, [&](Reader& reader) -> Result<void> {
    return vesk::json::read_map(reader, [&](std::string&& name) -> Result<void> {
      TaggedArg arg;
      TOLVO_TRY_VOID(vesk::json::read_record(reader, kTaggedArgShape, [&](size_t field) -> Result<void> {
        (field == 0 ? arg.type : arg.value) = TOLVO_TRY(reader.read_string("a string"));
        return {};
      }));
      // Repeated names are appended as well; finish needs them in reading order to tell which came
      // later.
      entries.emplace_back(std::move(name), std::move(arg));
      return {};
    });
  }));
  return ArgumentMap::finish(std::move(out));
}

ArgumentMap ArgumentMap::finish(ArgumentMap out) {
  std::vector<Entry>& entries = out.entries_;
  // Names in byte order; of a name given twice the later member stays.
  if (!std::is_sorted(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; })) {
    // Stability matters: entries of equal name keep their reading order, so the last of a run is
    // the one given last.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // Compacts in place, with `kept` as the next position to write. For a=1, a=2, b=3 the first
  // entry is skipped, a=2 moves to 0 and b=3 to 1, and the erase below drops the one left over.
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
    // The test avoids moving an entry onto itself, which could leave its strings empty.
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  return out;
}

bool has_paragraph_boundary(std::string_view text) {
  // Byte patterns of the seven characters; UTF-8 makes the search exact.
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x0A || c == 0x0D || (c >= 0x1C && c <= 0x1E)) return true;
    // U+0085 takes two bytes in UTF-8, and the length test keeps a cut-off sequence at the end
    // from being read past.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) == 0xA9) {
      return true;
    }
  }
  return false;
}

bool is_int_wire_value(std::string_view text) {
  // Only one sign is taken off, so in "--1" the second dash is tested as a digit and fails.
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // "0" passes and "007" does not, so each number has a single spelling.
  if (digits.size() > 1 && digits[0] == '0') return false;
  return text != "-0";
}

bool is_decimal_wire_value(std::string_view text) { return canonical_decimal_text(text).has_value(); }

std::expected<void, I18nError> check_typed_argument(std::string_view name, std::string_view declared,
                                                    const TaggedArg& arg) {
  // "$" and the name as a refusal shows it, made only for one: most
  // arguments pass.
  const auto shown = [name] { return "$" + vesk::bounded_quote(name); };
  std::string_view rule;  // the value rule: the declared type, or for scalar the wire type
  // A scalar parameter lets the argument pick among three wire types, and the value is then held
  // to the rule of the type picked: "12x" passes as str but fails as int.
  if (declared == "scalar") {
    if (arg.type != "decimal" && arg.type != "str" && arg.type != "int") {
      return std::unexpected(
          argument_error("I18N_ARGUMENT_TAG", shown() + " expects a safe scalar wire type, got " + quoted_form(arg.type)));
    }
    rule = arg.type;
  } else {
    static constexpr std::pair<std::string_view, std::string_view> kWireTypes[] = {
        {"str", "str"}, {"int", "int"}, {"Decimal", "decimal"}, {"datetime", "datetime"}, {"Slot", "slot"}};
    const auto* known = std::find_if(std::begin(kWireTypes), std::end(kWireTypes),
                                     [&](const auto& entry) { return entry.first == declared; });
    if (known == std::end(kWireTypes)) {
      return std::unexpected(argument_error("I18N_ARGUMENT_TYPE_UNSUPPORTED",
                                            "unsupported source type " + quoted_form(declared) + " for " + shown()));
    }
    if (arg.type != known->second) {
      return std::unexpected(argument_error("I18N_ARGUMENT_TAG", shown() + " expects wire type " +
                                                                     quoted_form(known->second) + ", got " +
                                                                     quoted_form(arg.type)));
    }
    rule = known->second;
  }
  // This and the paragraph test run for every wire type before the value rule. For str they are
  // the only tests of the content, as its value rule accepts everything.
  if (contains_bidi_control(arg.value)) {
    return std::unexpected(argument_error("I18N_ARGUMENT_BIDI", shown() + " contains a prohibited bidi-control character"));
  }
  if (has_paragraph_boundary(arg.value)) {
    return std::unexpected(argument_error("I18N_ARGUMENT_PARAGRAPH", shown() + " contains a paragraph boundary"));
  }
  // `rule` can only be one of five wire types by now, so the last branch stands for slot. A new
  // entry in kWireTypes needs its own branch here, or its values would be tested as slots.
  const bool valid = rule == "str"        ? true
                     : rule == "int"      ? is_int_wire_value(arg.value)
                     : rule == "decimal"  ? is_decimal_wire_value(arg.value)
                     : rule == "datetime" ? is_datetime_wire_value(arg.value)
                                          : is_slot_wire_value(arg.value);
  if (!valid) {
    return std::unexpected(
        argument_error("I18N_ARGUMENT_VALUE", shown() + " has an invalid " + std::string(declared) + " wire value"));
  }
  return {};
}

}  // namespace tolvo::i18n
