// Unicode locale identifiers in their BCP 47 form: the parsed value, the
// strict parser and the canonical writers.
//
// This is the one locale parser of the package. Its grammar is the
// `unicode_locale_id` of the Unicode locale data markup (BCP 47 form): a
// language subtag is required, the hyphen is the only separator, letter case
// does not matter and nothing is trimmed. The parsed value holds every subtag
// in its canonical case and order, so that writing it back gives the
// canonical text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::i18n {

/// Why a text is not a locale identifier.
enum class LocaleParseError : uint8_t {
  /// The first subtag is not 2-3 or 5-8 ASCII letters (the empty text, an
  /// underscore anywhere in it, `e`, `root`, `x-abc` included).
  kInvalidLanguage,
  /// An empty subtag, or a subtag after the language that fits no place of
  /// the language identifier (a second script, a repeated variant).
  kInvalidSubtag,
  /// A singleton without valid content, or a malformed subtag inside an
  /// extension.
  kInvalidExtension,
  /// An extension singleton met a second time.
  kDuplicatedExtension,
};

/// The fixed description of `error`: "The given language subtag is invalid",
/// "Invalid subtag", "Invalid extension" or "Duplicated extension".
std::string_view describe(LocaleParseError error);

/// Language, script, region and variants: the part of a locale that names a
/// language, without extensions.
struct LanguageId {
  /// 2-3 or 5-8 lower-case letters; "und" when unknown.
  std::string language;
  /// Empty, or four letters in title case ("Latn").
  std::string script;
  /// Empty, two upper-case letters ("US") or three digits ("419").
  std::string region;
  /// Lower-case variants (5-8 alphanumerics, or a digit and 3 alphanumerics),
  /// in byte order, without repeats.
  std::vector<std::string> variants;

  bool operator==(const LanguageId&) const = default;
};

/// One keyword of the Unicode extension (`-u-ca-buddhist`).
struct UnicodeKeyword {
  /// Two lower-case characters: an alphanumeric and a letter.
  std::string key;
  /// The type subtags (3-8 lower-case alphanumerics each) joined by hyphens;
  /// empty when the key has no type or its type was the default "true".
  std::string type;

  bool operator==(const UnicodeKeyword&) const = default;
};

/// One field of the transformed-content extension (`-t-h0-hybrid`).
struct TransformedField {
  /// A lower-case letter and a digit.
  std::string key;
  /// One or more subtags (3-8 lower-case alphanumerics) joined by hyphens.
  std::string value;

  bool operator==(const TransformedField&) const = default;
};

/// An extension under a singleton other than t, u and x (`-a-foo-bar`).
struct OtherExtension {
  /// The lower-case singleton: a digit or a letter other than t, u, x.
  char singleton = 0;
  /// The subtags (2-8 lower-case alphanumerics each) in their written order.
  std::vector<std::string> subtags;

  bool operator==(const OtherExtension&) const = default;
};

/// The extensions of a locale identifier, each in its canonical order.
struct LocaleExtensions {
  /// Whether a `-t-` extension is present.
  bool has_transformed = false;
  /// Whether the `-t-` extension starts with a language (`-t-zh-hant`).
  bool has_transformed_language = false;
  /// That language, every subtag in lower case, variants sorted.
  LanguageId transformed_language;
  /// The fields of `-t-`, sorted by key; of a key written twice the first.
  std::vector<TransformedField> transformed_fields;

  /// Whether a `-u-` extension is present.
  bool has_unicode = false;
  /// The attributes of `-u-` (3-8 alphanumerics), sorted, without repeats.
  std::vector<std::string> unicode_attributes;
  /// The keywords of `-u-`, sorted by key; of a key written twice the first.
  std::vector<UnicodeKeyword> unicode_keywords;

  /// The other extensions, sorted by singleton.
  std::vector<OtherExtension> others;

  /// The private-use subtags after `-x-` (1-8 alphanumerics each), in their
  /// written order; empty when there is no private-use extension.
  std::vector<std::string> private_use;

  bool operator==(const LocaleExtensions&) const = default;
};

/// A parsed Unicode locale identifier.
struct LocaleId {
  LanguageId id;
  LocaleExtensions extensions;

  bool operator==(const LocaleId&) const = default;
};

/// Parses `text` as a Unicode BCP 47 locale identifier. Subtags are separated
/// by single hyphens; any other byte outside ASCII letters and digits, an
/// empty subtag or a subtag out of place refuses the text with the reason of
/// the first fault from the left. Runs in O(n log n) over the text's length
/// and never recurses.
std::expected<LocaleId, LocaleParseError> parse_locale_strict(std::string_view text);

/// The canonical text of `locale`: its subtags in the case and order the
/// value holds, extensions by singleton with the private-use extension last.
std::string write_canonical(const LocaleId& locale);

/// The language-identifier part of a locale as text ("sr-Latn-RS-ekavsk"):
/// language, script, region and variants, no extensions.
std::string write_language_identifier(const LanguageId& id);
inline std::string write_language_identifier(const LocaleId& locale) { return write_language_identifier(locale.id); }

}  // namespace tolvo::i18n
