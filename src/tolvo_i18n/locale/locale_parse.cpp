// The strict parser of Unicode BCP 47 locale identifiers.
#include <algorithm>
#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/locale/locale_id.h"
#include "tolvo_i18n/locale/subtag_chars.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {

std::string_view describe(LocaleParseError error) {
  switch (error) {
    case LocaleParseError::kInvalidLanguage:
      return "The given language subtag is invalid";
    case LocaleParseError::kInvalidSubtag:
      return "Invalid subtag";
    case LocaleParseError::kInvalidExtension:
      return "Invalid extension";
    case LocaleParseError::kDuplicatedExtension:
      return "Duplicated extension";
  }
  return "Invalid subtag";
}

namespace {

using Result = std::expected<void, LocaleParseError>;
using locale_chars::is_alnum;
using locale_chars::is_alnum_run;
using locale_chars::is_alpha;
using locale_chars::is_alpha_run;
using locale_chars::is_digit;
using locale_chars::lower;

// The subtags of a text, read one at a time from the left. `current` is the
// subtag under the cursor; an empty subtag is one between two hyphens (or
// after a final hyphen).
class SubtagReader {
 public:
  explicit SubtagReader(std::string_view text) : text_(text) { read(0); }

  bool at_end() const { return at_end_; }
  std::string_view current() const { return current_; }

  // Moves to the subtag after the current one.
  void advance() {
    if (next_ > text_.size()) {
      at_end_ = true;
      current_ = {};
      return;
    }
    read(next_);
  }

  // Whether the current subtag starts an extension: one letter or digit.
  bool at_singleton() const { return !at_end_ && current_.size() == 1 && is_alnum(current_[0]); }

 private:
  void read(size_t start) {
    size_t dash = text_.find('-', start);
    if (dash == std::string_view::npos) dash = text_.size();
    current_ = text_.substr(start, dash - start);
    next_ = dash + 1;  // past the end when no hyphen follows
  }

  std::string_view text_;
  std::string_view current_;
  size_t next_ = 0;
  bool at_end_ = false;
};

bool is_language(std::string_view s) {
  return ((s.size() >= 2 && s.size() <= 3) || (s.size() >= 5 && s.size() <= 8)) && is_alpha_run(s);
}
bool is_script(std::string_view s) { return s.size() == 4 && is_alpha_run(s); }
bool is_region(std::string_view s) {
  return (s.size() == 2 && is_alpha_run(s)) || (s.size() == 3 && is_digit(s[0]) && is_digit(s[1]) && is_digit(s[2]));
}
bool is_variant(std::string_view s) {
  return ((s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && is_digit(s[0]))) && is_alnum_run(s);
}
// 3-8 alphanumerics: a Unicode attribute or type, a transformed-field value.
bool is_long_alnum(std::string_view s) { return s.size() >= 3 && s.size() <= 8 && is_alnum_run(s); }
bool is_unicode_key(std::string_view s) { return s.size() == 2 && is_alnum(s[0]) && is_alpha(s[1]); }
bool is_transformed_key(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && is_digit(s[1]); }

// Sorts `items` and refuses a repeat with `error`.
Result sort_unique(std::vector<std::string>& items, LocaleParseError error) {
  std::sort(items.begin(), items.end());
  if (std::adjacent_find(items.begin(), items.end()) != items.end()) return std::unexpected(error);
  return {};
}

// Sorts `items` by key and keeps the first written of equal keys.
template <class T>
void sort_by_key_keep_first(std::vector<T>& items) {
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.key < b.key; });
  auto last = std::unique(items.begin(), items.end(), [](const T& a, const T& b) { return a.key == b.key; });
  items.erase(last, items.end());
}

// The script, region and variants after a language subtag, up to the first
// singleton (or, inside `-t-`, the first field key). `error` is the reason
// for a subtag that fits no place; `in_extension` keeps every subtag in lower
// case and stops at field keys.
Result parse_language_rest(SubtagReader& reader, LanguageId& id, LocaleParseError error, bool in_extension) {
  enum Place { kScript, kRegion, kVariant };
  Place next = kScript;
  for (; !reader.at_end(); reader.advance()) {
    const std::string_view s = reader.current();
    if (s.empty()) return std::unexpected(LocaleParseError::kInvalidSubtag);
    if (reader.at_singleton() || (in_extension && is_transformed_key(s))) break;
    if (next == kScript && is_script(s)) {
      id.script = lower(s);
      if (!in_extension) id.script[0] = locale_chars::upper(id.script[0]);
      next = kRegion;
    } else if (next != kVariant && is_region(s)) {
      id.region = lower(s);
      if (!in_extension) locale_chars::upper_in_place(id.region);
      next = kVariant;
    } else if (is_variant(s)) {
      id.variants.push_back(lower(s));
      next = kVariant;
    } else {
      return std::unexpected(error);
    }
  }
  return sort_unique(id.variants, error);
}

// The refusal for a subtag inside an extension that fits nowhere: an empty
// subtag is an invalid subtag wherever it stands.
std::unexpected<LocaleParseError> bad_extension_subtag(std::string_view s) {
  return std::unexpected(s.empty() ? LocaleParseError::kInvalidSubtag : LocaleParseError::kInvalidExtension);
}

// `-u-`: attributes, then keywords (a key and its type subtags).
Result parse_unicode(SubtagReader& reader, LocaleExtensions& out) {
  out.has_unicode = true;
  bool in_keyword = false;
  for (; !reader.at_end() && !reader.at_singleton(); reader.advance()) {
    const std::string_view s = reader.current();
    if (!in_keyword && is_long_alnum(s)) {
      out.unicode_attributes.push_back(lower(s));
    } else if (is_unicode_key(s)) {
      out.unicode_keywords.push_back({lower(s), {}});
      in_keyword = true;
    } else if (in_keyword && is_long_alnum(s)) {
      std::string& type = out.unicode_keywords.back().type;
      if (!type.empty()) type += '-';
      type += lower(s);
    } else {
      return bad_extension_subtag(s);
    }
  }
  if (out.unicode_attributes.empty() && out.unicode_keywords.empty()) {
    return std::unexpected(LocaleParseError::kInvalidExtension);
  }
  std::sort(out.unicode_attributes.begin(), out.unicode_attributes.end());
  out.unicode_attributes.erase(std::unique(out.unicode_attributes.begin(), out.unicode_attributes.end()),
                               out.unicode_attributes.end());
  for (UnicodeKeyword& keyword : out.unicode_keywords) {
    if (keyword.type == "true") keyword.type.clear();  // the default type is not written
  }
  sort_by_key_keep_first(out.unicode_keywords);
  return {};
}

// `-t-`: an optional language, then fields (a key and one or more values).
Result parse_transformed(SubtagReader& reader, LocaleExtensions& out) {
  out.has_transformed = true;
  if (!reader.at_end() && is_language(reader.current())) {
    out.has_transformed_language = true;
    out.transformed_language.language = lower(reader.current());
    reader.advance();
    TOLVO_TRY_VOID(parse_language_rest(reader, out.transformed_language, LocaleParseError::kInvalidExtension, true));
  }
  while (!reader.at_end() && !reader.at_singleton()) {
    const std::string_view key = reader.current();
    if (!is_transformed_key(key)) return bad_extension_subtag(key);
    TransformedField field{lower(key), {}};
    for (reader.advance(); !reader.at_end() && is_long_alnum(reader.current()); reader.advance()) {
      if (!field.value.empty()) field.value += '-';
      field.value += lower(reader.current());
    }
    if (field.value.empty()) {
      if (!reader.at_end() && !reader.at_singleton()) return bad_extension_subtag(reader.current());
      return std::unexpected(LocaleParseError::kInvalidExtension);
    }
    out.transformed_fields.push_back(std::move(field));
  }
  if (!out.has_transformed_language && out.transformed_fields.empty()) {
    return std::unexpected(LocaleParseError::kInvalidExtension);
  }
  sort_by_key_keep_first(out.transformed_fields);
  return {};
}

// Any other singleton: one or more subtags of 2-8 alphanumerics.
Result parse_other(SubtagReader& reader, char singleton, LocaleExtensions& out) {
  OtherExtension extension{singleton, {}};
  for (; !reader.at_end() && !reader.at_singleton(); reader.advance()) {
    const std::string_view s = reader.current();
    if (s.size() < 2 || s.size() > 8 || !is_alnum_run(s)) return bad_extension_subtag(s);
    extension.subtags.push_back(lower(s));
  }
  if (extension.subtags.empty()) return std::unexpected(LocaleParseError::kInvalidExtension);
  out.others.push_back(std::move(extension));
  return {};
}

// `-x-`: every remaining subtag, 1-8 alphanumerics each.
Result parse_private_use(SubtagReader& reader, LocaleExtensions& out) {
  for (; !reader.at_end(); reader.advance()) {
    const std::string_view s = reader.current();
    if (s.empty() || s.size() > 8 || !is_alnum_run(s)) return bad_extension_subtag(s);
    out.private_use.push_back(lower(s));
  }
  if (out.private_use.empty()) return std::unexpected(LocaleParseError::kInvalidExtension);
  return {};
}

}  // namespace

std::expected<LocaleId, LocaleParseError> parse_locale_strict(std::string_view text) {
  SubtagReader reader(text);
  LocaleId out;
  if (!is_language(reader.current())) return std::unexpected(LocaleParseError::kInvalidLanguage);
  out.id.language = lower(reader.current());
  reader.advance();
  TOLVO_TRY_VOID(parse_language_rest(reader, out.id, LocaleParseError::kInvalidSubtag, false));

  std::array<bool, 128> seen{};
  while (!reader.at_end()) {
    // Every extension parser stops at the end or at a singleton.
    const char singleton = locale_chars::lower_char(reader.current()[0]);
    if (seen[static_cast<unsigned char>(singleton)]) return std::unexpected(LocaleParseError::kDuplicatedExtension);
    seen[static_cast<unsigned char>(singleton)] = true;
    reader.advance();
    switch (singleton) {
      case 'x':
        TOLVO_TRY_VOID(parse_private_use(reader, out.extensions));
        break;
      case 'u':
        TOLVO_TRY_VOID(parse_unicode(reader, out.extensions));
        break;
      case 't':
        TOLVO_TRY_VOID(parse_transformed(reader, out.extensions));
        break;
      default:
        TOLVO_TRY_VOID(parse_other(reader, singleton, out.extensions));
        break;
    }
  }
  std::sort(out.extensions.others.begin(), out.extensions.others.end(),
            [](const OtherExtension& a, const OtherExtension& b) { return a.singleton < b.singleton; });
  return out;
}

}  // namespace tolvo::i18n
