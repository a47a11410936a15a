// Writers of the browser parser artifact: a locale's number and percent
// parsing symbols for every number and percent profile, with a revision.
// The records arrive finished (the runtime derives them from the locale
// data); these functions only write them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/format_profiles.h"

namespace tolvo::i18n {

/// How one locale writes numbers under one profile. Every text may be empty.
struct NumberParseSymbols {
  std::string decimal;                // decimal separator
  std::array<char32_t, 10> digits{};  // the digits for zero to nine (Unicode scalar values)
  std::string grouping;               // grouping separator
  std::string minus_prefix;
  std::string minus_suffix;
  NumberNotation notation = NumberNotation::kDecimal;
  std::string plus_prefix;
  std::string plus_suffix;
  uint64_t primary_group = 0;    // digits in the group next to the decimal separator
  uint64_t secondary_group = 0;  // digits in every further group

  bool operator==(const NumberParseSymbols&) const = default;
};

/// One sign pattern of a locale's percent format.
struct PercentPattern {
  bool negative = false;
  std::string prefix;
  std::string suffix;

  bool operator==(const PercentPattern&) const = default;
};

/// How one locale writes percentages under one profile.
struct PercentParseSymbols {
  PercentAffix affix = PercentAffix::kRequired;
  NumberParseSymbols numbers;
  std::vector<PercentPattern> patterns;

  bool operator==(const PercentParseSymbols&) const = default;
};

using NumberSymbolsMap = std::map<std::string, NumberParseSymbols, std::less<>>;
using PercentSymbolsMap = std::map<std::string, PercentParseSymbols, std::less<>>;

/// Appends one symbols object: decimal, digits (ten one-character strings),
/// grouping, minus_prefix, minus_suffix, notation, plus_prefix, plus_suffix,
/// primary_group, secondary_group.
void write_number_symbols(const NumberParseSymbols& symbols, std::string& out);
/// Appends profile name -> symbols object, in name order ("{}" when empty).
void write_number_symbols_map(const NumberSymbolsMap& symbols, std::string& out);
/// Appends profile name -> {affix, numbers, patterns}, in name order.
void write_percent_symbols_map(const PercentSymbolsMap& symbols, std::string& out);

/// The browser parser artifact: the object formats_revision, locale,
/// number, percent, revision, schema_version (1), where revision is the
/// sha256_hex of the array [1,locale,formats_revision,number,percent]. The
/// locale is written exactly as given.
std::string write_browser_parser_artifact(std::string_view locale, std::string_view formats_revision,
                                          const NumberSymbolsMap& number, const PercentSymbolsMap& percent);

}  // namespace tolvo::i18n
