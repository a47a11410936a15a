// Writing locale identifiers back as canonical text.
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/locale/locale_id.h"

namespace tolvo::i18n {
namespace {

// Turns a parsed locale back into text by appending to one string: the language identifier first,
// then the extensions in singleton order, with private use last. Nothing is sorted, validated or
// case-mapped here, so canonical output depends on the lists and letter case arriving as the
// strict parser leaves them.
void append_subtag(std::string& out, std::string_view subtag) {
  out += '-';
  out += subtag;
}

void append_language_id(std::string& out, const LanguageId& id) {
  out += id.language;
  if (!id.script.empty()) append_subtag(out, id.script);
  if (!id.region.empty()) append_subtag(out, id.region);
  for (const std::string& variant : id.variants) append_subtag(out, variant);
}

// The language writer adds no leading hyphen, so one is added here. Language `en` with field `h0`
// and value `hybrid` gives `-t-en-h0-hybrid`.
void append_transformed(std::string& out, const LocaleExtensions& ext) {
  out += "-t";
  if (ext.has_transformed_language) {
    out += '-';
    append_language_id(out, ext.transformed_language);
  }
  for (const TransformedField& field : ext.transformed_fields) {
    append_subtag(out, field.key);
    append_subtag(out, field.value);
  }
}

void append_unicode(std::string& out, const LocaleExtensions& ext) {
  out += "-u";
  for (const std::string& attribute : ext.unicode_attributes) append_subtag(out, attribute);
  for (const UnicodeKeyword& keyword : ext.unicode_keywords) {
    append_subtag(out, keyword.key);
    // An empty type leaves the key alone: `ca` with `gregory`, then `kn` with none, gives
    // `-u-ca-gregory-kn`.
    if (!keyword.type.empty()) append_subtag(out, keyword.type);
  }
}

}  // namespace

std::string write_language_identifier(const LanguageId& id) {
  std::string out;
  out.reserve(16);
  append_language_id(out, id);
  return out;
}

std::string write_canonical(const LocaleId& locale) {
  std::string out;
  out.reserve(24);
  append_language_id(out, locale.id);

  // Extensions by singleton: the others (digits first) with t and u in their
  // places, then the private-use extension.
  const LocaleExtensions& ext = locale.extensions;
  // One cursor is shared by all three calls below, so each entry is written once; this needs
  // `others` sorted by singleton.
  auto other = ext.others.begin();
  auto append_others_before = [&](char singleton) {
    for (; other != ext.others.end() && other->singleton < singleton; ++other) {
      out += '-';
      out += other->singleton;
      for (const std::string& subtag : other->subtags) append_subtag(out, subtag);
    }
  };
  append_others_before('t');
  if (ext.has_transformed) append_transformed(out, ext);
  append_others_before('u');
  if (ext.has_unicode) append_unicode(out, ext);
  append_others_before(static_cast<char>(0x7F));  // the rest, y and z included
  // Must come last: when parsed again, every subtag after `x` belongs to private use.
  if (!ext.private_use.empty()) {
    out += "-x";
    for (const std::string& subtag : ext.private_use) append_subtag(out, subtag);
  }
  return out;
}

}  // namespace tolvo::i18n
