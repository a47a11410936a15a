// Formatting lists, unit quantities and relative days.
#include "tolvo_i18n/format/list_unit_format.h"

#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/reldatefmt.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/exact_decimal.h"
#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/format/number_format.h"
#include "tolvo_i18n/format/number_style.h"
#include "tolvo_i18n/locale/icu_answer_cache.h"
#include "vesk_support/try.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::i18n {
namespace {

// ICU's built-in unit identifiers.
const std::set<std::string, std::less<>>& builtin_units() {
  static const auto* units = [] {
    auto* out = new std::set<std::string, std::less<>>();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = icu::MeasureUnit::getAvailable(nullptr, 0, status);
    std::vector<icu::MeasureUnit> all(static_cast<size_t>(count));
    status = U_ZERO_ERROR;
    icu::MeasureUnit::getAvailable(all.data(), count, status);
    for (const icu::MeasureUnit& unit : all) out->insert(unit.getIdentifier());
    return out;
  }();
  return *units;
}

// A prepared ICU object kept per process (none, with ICU's description,
// when ICU could not make it).
template <class T>
struct Prepared {
  std::shared_ptr<const T> object;
  std::string error;
};

// The `nu` keyword of `locale` as written in cache keys.
std::string numbering_keyword(const LocaleId& locale) {
  for (const UnicodeKeyword& keyword : locale.extensions.unicode_keywords) {
    if (keyword.key == "nu") return "-u-nu-" + keyword.type;
  }
  return {};
}

// Items before which a language writes its last conjunction another way:
// each rule tests the item that follows the conjunction.
enum class NextItemRule : uint8_t {
  kNone,
  kSpanishE,  // "y" becomes "e" before "i…" and "hi…", but not "hia…" or "hie…"
  kSpanishU,  // "o" becomes "u" before "o…", "ho…", "8…", "11" and "11 …"
  kHebrew,    // "ו-" drops its hyphen before an empty item or one in Hebrew script
};

// Whether `rule` calls for the other form of the conjunction before `item`.
bool rule_applies(NextItemRule rule, std::string_view item) {
  const auto is = [&item](size_t at, std::string_view letters) {
    return at < item.size() && letters.find(item[at]) != std::string_view::npos;
  };
  switch (rule) {
    case NextItemRule::kNone: return false;
    case NextItemRule::kSpanishE:
      return is(0, "iI") || (is(0, "hH") && is(1, "iI") && (item.size() == 2 || !is(2, "aeAE")));
    case NextItemRule::kSpanishU:
      return is(0, "oO8") || (is(0, "hH") && is(1, "oO")) ||
             (item.starts_with("11") && (item.size() == 2 || item[2] == ' '));
    case NextItemRule::kHebrew: {
      if (item.empty()) return true;
      UErrorCode status = U_ZERO_ERROR;
      const vesk::Utf8Char first = vesk::decode_utf8_at(item, 0, item.size());
      return uscript_getScript(static_cast<UChar32>(first.code_point), &status) == USCRIPT_HEBREW;
    }
  }
  return false;
}

// An item that each rule applies to, from which the other form is read.
std::string_view rule_trigger(NextItemRule rule) {
  switch (rule) {
    case NextItemRule::kSpanishE: return "i";
    case NextItemRule::kSpanishU: return "o";
    case NextItemRule::kHebrew: return "\u05D0";
    case NextItemRule::kNone: break;
  }
  return {};
}

// The texts around and between the items of a list.
struct JoinTexts {
  std::string two_before;   // of two items: before the first
  std::string two_between;  // between them
  std::string two_after;    // after the second
  std::string many_before;  // of three or more: before the first
  std::string start;        // after the first
  std::string middle;       // between inner items
  std::string end;          // before the last
  std::string many_after;   // after the last
};

// A list formatter's patterns as texts around and between the items, taken
// once from ICU's formatting of placeholder items, with the other form of
// the last conjunction where the language has one (`rule`); none (`icu`
// set) when ICU's patterns are not of that shape or depend on the items in
// another way: ICU formats those lists.
struct ListPatterns {
  std::shared_ptr<const icu::ListFormatter> icu;
  JoinTexts plain;
  NextItemRule rule = NextItemRule::kNone;
  JoinTexts marked;  // used when `rule` applies to the last item
};

// `values` (two or more) joined with `patterns`.
std::string join_list(const ListPatterns& patterns, std::span<const std::string_view> values) {
  const JoinTexts& texts = rule_applies(patterns.rule, values.back()) ? patterns.marked : patterns.plain;
  size_t size = values.size() == 2 ? texts.two_before.size() + texts.two_between.size() + texts.two_after.size()
                                   : texts.many_before.size() + texts.start.size() +
                                         (values.size() - 3) * texts.middle.size() + texts.end.size() +
                                         texts.many_after.size();
  for (const std::string_view value : values) size += value.size();
  std::string out;
  out.resize_and_overwrite(size, [&](char* data, size_t) {
    char* at = data;
    const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
    if (values.size() == 2) {
      put(texts.two_before);
      put(values[0]);
      put(texts.two_between);
      put(values[1]);
      put(texts.two_after);
    } else {
      put(texts.many_before);
      put(values[0]);
      put(texts.start);
      for (size_t i = 1; i + 2 < values.size(); ++i) {
        put(values[i]);
        put(texts.middle);
      }
      put(values[values.size() - 2]);
      put(texts.end);
      put(values.back());
      put(texts.many_after);
    }
    return static_cast<size_t>(at - data);
  });
  return out;
}

// ICU's list of `values`, or "I18N_FORMAT_DATA".
std::expected<std::string, I18nError> icu_list(const icu::ListFormatter& formatter,
                                               std::span<const std::string_view> values, std::string_view profile) {
  std::vector<icu::UnicodeString> items;
  items.reserve(values.size());
  for (const std::string_view value : values) {
    items.push_back(icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size()))));
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString joined;
  formatter.format(items.data(), static_cast<int32_t>(items.size()), joined, status);
  if (U_FAILURE(status)) return std::unexpected(format_data_error("list", profile, u_errorName(status)));
  return to_utf8(joined);
}

// Splits `text` at the placeholders `items` (in order) into the texts
// around them: items.size() + 1 parts, or none when they are not all there.
std::optional<std::vector<std::string>> split_at(const std::string& text, std::span<const std::string_view> items) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (const std::string_view item : items) {
    const size_t at = text.find(item, from);
    if (at == std::string::npos) return std::nullopt;
    parts.push_back(text.substr(from, at - from));
    from = at + item.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Private-use placeholders, which no list pattern holds.
constexpr std::string_view kMarks[] = {"\uE000", "\uE001", "\uE002", "\uE003"};

// The texts of ICU's lists of two, three and four items whose last item is
// `last` and the others placeholders; none when they are not of that shape.
std::expected<std::optional<JoinTexts>, I18nError> join_texts(const icu::ListFormatter& formatter,
                                                              std::string_view last, std::string_view profile) {
  const std::string_view two[] = {kMarks[0], last};
  const std::string_view three[] = {kMarks[0], kMarks[1], last};
  const std::string_view four[] = {kMarks[0], kMarks[1], kMarks[2], last};
  auto two_parts = split_at(TOLVO_TRY(icu_list(formatter, two, profile)), two);
  auto three_parts = split_at(TOLVO_TRY(icu_list(formatter, three, profile)), three);
  auto four_parts = split_at(TOLVO_TRY(icu_list(formatter, four, profile)), four);
  if (!two_parts || !three_parts || !four_parts) return std::nullopt;
  const std::vector<std::string>& t = *three_parts;
  const std::vector<std::string>& f = *four_parts;
  if (f[0] != t[0] || f[1] != t[1] || f[3] != t[2] || f[4] != t[3]) return std::nullopt;
  return JoinTexts{(*two_parts)[0], (*two_parts)[1], (*two_parts)[2], t[0], t[1], f[2], t[2], t[3]};
}

// Whether `patterns` join every probe list as ICU does. The probes are
// items that patterns of some languages change before, in every place.
std::expected<bool, I18nError> joins_like_icu(const ListPatterns& patterns, const icu::ListFormatter& formatter,
                                              std::string_view profile) {
  static constexpr std::string_view kProbes[] = {
      "i",  "I",  "hi", "Hi", "hI", "HI", "hia", "hie", "hiA", "hio", "hí", "í",      "y",      "o",
      "O",  "ho", "Ho", "hO", "hó", "ó",  "8",   "80",  "11",  "11 000", "110", "11x", "1",    "a",
      "e",  "u",  "x",  " ",  "-",  "",   "Ｉ", "\u05D0", "\u05D5", "\u0591", "\uFB1D", "\u05D0-", "-\u05D0",
      "\u200F\u05D0", "\u0627"};
  for (const std::string_view probe : kProbes) {
    const std::string_view lists[][4] = {{kMarks[0], probe},
                                         {kMarks[0], kMarks[1], probe},
                                         {probe, kMarks[1], kMarks[2]},
                                         {kMarks[0], probe, kMarks[2]},
                                         {kMarks[0], kMarks[1], probe, kMarks[3]}};
    const size_t sizes[] = {2, 3, 3, 3, 4};
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const std::span<const std::string_view> items(lists[i], sizes[i]);
      if (join_list(patterns, items) != TOLVO_TRY(icu_list(formatter, items, profile))) return false;
    }
  }
  return true;
}

std::expected<std::shared_ptr<const ListPatterns>, I18nError> prepare_list_patterns(const icu::Locale& locale,
                                                                                    UListFormatterType type,
                                                                                    UListFormatterWidth width,
                                                                                    std::string_view profile) {
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<const icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, type, width, status));
  if (U_FAILURE(status) || formatter == nullptr) {
    return std::unexpected(format_data_error("list", profile, u_errorName(status)));
  }
  auto on_icu = std::make_shared<ListPatterns>();
  on_icu->icu = formatter;
  std::optional<JoinTexts> plain = TOLVO_TRY(join_texts(*formatter, kMarks[3], profile));
  if (!plain) return on_icu;
  ListPatterns patterns;
  patterns.plain = std::move(*plain);
  if (TOLVO_TRY(joins_like_icu(patterns, *formatter, profile))) return std::make_shared<const ListPatterns>(std::move(patterns));
  for (const NextItemRule rule : {NextItemRule::kSpanishE, NextItemRule::kSpanishU, NextItemRule::kHebrew}) {
    std::optional<JoinTexts> marked = TOLVO_TRY(join_texts(*formatter, rule_trigger(rule), profile));
    if (!marked) continue;
    patterns.rule = rule;
    patterns.marked = std::move(*marked);
    if (TOLVO_TRY(joins_like_icu(patterns, *formatter, profile))) {
      return std::make_shared<const ListPatterns>(std::move(patterns));
    }
  }
  return on_icu;
}

// The plural rules of a locale, choosing among a fixed list of categories.
class PluralChooser {
 public:
  static constexpr std::string_view kCategories[] = {"zero", "one", "two", "few", "many", "other"};

  /// Loads the locale's cardinal rules; false when ICU has none.
  bool load(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    rules_.reset(icu::PluralRules::forLocale(locale, UPLURAL_TYPE_CARDINAL, status));
    if (U_FAILURE(status) || rules_ == nullptr) return false;
    plain_ = icu::number::NumberFormatter::withLocale(locale).grouping(UNUM_GROUPING_OFF);
    for (int32_t digits = 1; digits <= static_cast<int32_t>(with_fraction_digits_.size()); ++digits) {
      with_fraction_digits_[static_cast<size_t>(digits - 1)] =
          plain_.precision(icu::number::Precision::minMaxFraction(digits, digits));
    }
    return true;
  }

  /// The category (index into kCategories) of the unsigned decimal `text`
  /// showing `fraction_digits` fraction digits; none when ICU fails or names
  /// another category. The categories of whole numbers below kKnownWhole
  /// are kept once chosen.
  std::optional<size_t> category(const std::string& text, int32_t fraction_digits) const {
    if (fraction_digits == 0 && text.size() <= 15) {
      const long long whole = std::stoll(text);
      if (whole >= kKnownWhole) return category_of(rules_->select(static_cast<double>(whole)));
      const uint8_t known = known_whole_[static_cast<size_t>(whole)].load(std::memory_order_relaxed);
      if (known != 0) return known - 1;
      const std::optional<size_t> chosen = category_of(rules_->select(static_cast<double>(whole)));
      if (chosen) known_whole_[static_cast<size_t>(whole)].store(static_cast<uint8_t>(*chosen + 1), std::memory_order_relaxed);
      return chosen;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted =
        fraction_digits >= 1 && fraction_digits <= static_cast<int32_t>(with_fraction_digits_.size())
            ? with_fraction_digits_[static_cast<size_t>(fraction_digits - 1)].formatDecimal(icu::StringPiece(text),
                                                                                              status)
            : plain_.precision(icu::number::Precision::minMaxFraction(fraction_digits, fraction_digits))
                  .formatDecimal(icu::StringPiece(text), status);
    const icu::UnicodeString keyword = rules_->select(formatted, status);
    if (U_FAILURE(status)) return std::nullopt;
    return category_of(keyword);
  }

 private:
  static constexpr long long kKnownWhole = 1024;

  static std::optional<size_t> category_of(const icu::UnicodeString& keyword) {
    for (size_t i = 0; i < std::size(kCategories); ++i) {
      const std::string_view name = kCategories[i];
      if (static_cast<size_t>(keyword.length()) != name.size()) continue;
      size_t at = 0;
      while (at < name.size() && keyword.charAt(static_cast<int32_t>(at)) == static_cast<char16_t>(name[at])) ++at;
      if (at == name.size()) return i;
    }
    return std::nullopt;
  }

  std::unique_ptr<icu::PluralRules> rules_;
  icu::number::LocalizedNumberFormatter plain_;
  std::array<icu::number::LocalizedNumberFormatter, 8> with_fraction_digits_;
  // The categories of whole numbers below kKnownWhole plus one; 0 until chosen.
  mutable std::array<std::atomic<uint8_t>, kKnownWhole> known_whole_{};
};

// What writing numbers with unit or day patterns in one locale needs: the
// number style, the plural rules and the patterns seen so far, each the
// texts before and after the number, by plural category (and unit or
// direction). A pattern is kept the first time ICU writes a value of its
// category with the number in it; patterns without a number (Arabic's dual
// "two days" is one word) are never kept, so those values always go to ICU.
struct PatternEntry {
  icu::Locale locale;  // the ICU locale that formats
  std::string key;     // the locale as written in ICU formatter cache keys
  std::shared_ptr<const NumberStyle> style;
  PluralChooser plural;

  /// `number` between the kept pattern of `key`; none when none is kept.
  std::optional<std::string> with_pattern(std::string_view key, const std::string& number) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = patterns_.find(key);
    if (it == patterns_.end()) return std::nullopt;
    std::string out;
    out.reserve(it->second.first.size() + number.size() + it->second.second.size());
    out += it->second.first;
    out += number;
    out += it->second.second;
    return out;
  }

  /// `text` with the number ICU wrote (`icu_number`) replaced by `ours`,
  /// keeping the texts around it as the pattern of `key` (unless empty). A
  /// text without the number stays as ICU wrote it.
  std::string substitute(const std::string& key, const std::string& text, const std::string& icu_number,
                         const std::string& ours) const {
    const size_t at = icu_number.empty() ? std::string::npos : text.find(icu_number);
    if (at == std::string::npos) return text;
    std::string before = text.substr(0, at);
    std::string after = text.substr(at + icu_number.size());
    std::string out = before + ours + after;
    if (!key.empty()) {
      std::lock_guard<std::mutex> guard(mutex_);
      if (patterns_.size() < kMaxPatterns) patterns_.emplace(key, std::make_pair(std::move(before), std::move(after)));
    }
    return out;
  }

 private:
  static constexpr size_t kMaxPatterns = 4096;

  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::pair<std::string, std::string>, TextHash, std::equal_to<>> patterns_;
};

std::expected<std::shared_ptr<const PatternEntry>, I18nError> prepare_pattern_entry(const LocaleId& parsed,
                                                                                    std::string_view kind,
                                                                                    std::string_view profile) {
  auto entry = std::make_shared<PatternEntry>();
  auto style = number_style(parsed, NumberKind::kDecimal);
  if (!style) return std::unexpected(format_data_error(kind, profile, style.error()));
  entry->style = std::move(*style);
  entry->locale = icu_format_locale(parsed);
  entry->key = write_language_identifier(parsed.id) + numbering_keyword(parsed);
  if (!entry->plural.load(entry->locale)) return std::unexpected(format_data_error(kind, profile, "no plural rules"));
  return entry;
}

bool is_unit_id(std::string_view unit) {
  return !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace

namespace {

// The kept patterns of `list` in `locale` (`profile` names it in errors).
std::expected<std::shared_ptr<const ListPatterns>, I18nError> list_patterns(const ListProfile& list,
                                                                           std::string_view locale,
                                                                           std::string_view profile) {
  const UListFormatterWidth width = list.length == ListLength::kWide    ? ULISTFMT_WIDTH_WIDE
                                    : list.length == ListLength::kShort ? ULISTFMT_WIDTH_SHORT
                                                                        : ULISTFMT_WIDTH_NARROW;
  const UListFormatterType type = list.kind == ListKind::kOr ? ULISTFMT_TYPE_OR : ULISTFMT_TYPE_AND;
  const char variant = static_cast<char>('a' + width);
  // A cache for each type, so that every locale's three widths fit in one.
  static auto* caches = new std::array<PreparedByLocale<ListPatterns>, 2>();  // never destroyed: usable during exit
  return (*caches)[type == ULISTFMT_TYPE_OR ? 1 : 0].get(std::string_view(&variant, 1), locale,
                                                         [&](const LocaleId& parsed) {
                                                           return prepare_list_patterns(icu_format_locale(parsed), type,
                                                                                        width, profile);
                                                         });
}

}  // namespace

std::expected<std::string, I18nError> format_list(const ProfileMap<ListProfile>& profiles, std::string_view locale,
                                                  std::string_view profile, std::span<const std::string_view> values) {
  const ListProfile* list = TOLVO_TRY(lookup_format_profile(profiles, "list", profile));
  const std::shared_ptr<const ListPatterns> patterns = TOLVO_TRY(list_patterns(*list, locale, profile));
  if (values.empty()) return std::string();
  if (values.size() == 1) return std::string(values[0]);
  if (patterns->icu != nullptr) return icu_list(*patterns->icu, values, profile);
  return join_list(*patterns, values);
}

std::expected<bool, I18nError> list_joined_by_icu(const ListProfile& list, std::string_view locale) {
  return TOLVO_TRY(list_patterns(list, locale, "list"))->icu != nullptr;
}

std::expected<std::string, I18nError> format_unit(const ProfileMap<UnitProfile>& profiles, std::string_view locale,
                                                  std::string_view profile, std::string_view value,
                                                  std::string_view unit) {
  const UnitProfile* unit_profile = TOLVO_TRY(lookup_format_profile(profiles, "unit", profile));
  if (!is_unit_id(unit)) {
    return std::unexpected(
        I18nError("I18N_UNIT_ID", "unit ID " + quoted_form(unit) + " must use lowercase ASCII letters, digits, and '-'"));
  }
  const UNumberUnitWidth width = unit_profile->width == UnitWidth::kLong    ? UNUM_UNIT_WIDTH_FULL_NAME
                                 : unit_profile->width == UnitWidth::kShort ? UNUM_UNIT_WIDTH_SHORT
                                                                            : UNUM_UNIT_WIDTH_NARROW;
  const char variant = static_cast<char>('a' + width);
  static auto* cache = new PreparedByLocale<PatternEntry>();  // never destroyed: usable during exit
  const std::shared_ptr<const PatternEntry> entry =
      TOLVO_TRY(cache->get(std::string_view(&variant, 1), locale, [&](const LocaleId& parsed) {
        return prepare_pattern_entry(parsed, "unit", profile);
      }));
  const ExactDecimal decimal = TOLVO_TRY(read_format_value(value));
  if (!builtin_units().contains(unit)) return std::unexpected(format_data_error("unit", profile, "unknown unit " + quoted_form(unit)));
  std::string number = layout_number(decimal, *entry->style);

  // The unit pattern of the value's plural category, once taken from ICU.
  int32_t fraction_digits = 0;
  std::string proxy = plural_operand_text(decimal, fraction_digits);
  const std::optional<size_t> category = entry->plural.category(proxy, fraction_digits);
  std::string key;
  if (category) {
    key.reserve(unit.size() + 2);
    key += static_cast<char>('0' + *category);
    key += unit;
    if (auto out = entry->with_pattern(key, number)) return std::move(*out);
  }

  // ICU writes a number of the same plural operands with the unit pattern of
  // its category; our exact layout takes the place of ICU's number.
  UErrorCode status = U_ZERO_ERROR;
  const icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(icu::StringPiece(unit.data(), unit.size()), status);
  if (U_FAILURE(status)) return std::unexpected(format_data_error("unit", profile, u_errorName(status)));
  if (decimal.sign == DecimalSign::kMinus) proxy.insert(0, "-");
  struct UnitFormatters {
    icu::number::LocalizedNumberFormatter number;
    icu::number::LocalizedNumberFormatter with_unit;
  };
  const bool plus = decimal.sign == DecimalSign::kPlus;
  const std::string formatters_key = entry->key + "|" + std::string(unit) + "|" +
                                     std::to_string(static_cast<int>(width)) + "|" + std::to_string(fraction_digits) +
                                     (plus ? "+" : "");
  static auto* formatters_cache = new IcuAnswerCache<Prepared<UnitFormatters>>();  // never destroyed
  const Prepared<UnitFormatters> formatters = formatters_cache->get(formatters_key, [&](const std::string&) {
    auto made = std::make_shared<UnitFormatters>();
    made->number = icu::number::NumberFormatter::withLocale(entry->locale)
                       .precision(icu::number::Precision::minMaxFraction(fraction_digits, fraction_digits))
                       .sign(plus ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
    made->with_unit = made->number.unit(measure).unitWidth(width);
    return Prepared<UnitFormatters>{std::move(made), {}};
  });
  const std::string with_unit =
      to_utf8(formatters.object->with_unit.formatDecimal(icu::StringPiece(proxy), status).toString(status));
  const std::string icu_number =
      to_utf8(formatters.object->number.formatDecimal(icu::StringPiece(proxy), status).toString(status));
  if (U_FAILURE(status)) return std::unexpected(format_data_error("unit", profile, u_errorName(status)));
  return entry->substitute(category ? key : std::string(), with_unit, icu_number, number);
}

std::expected<std::string, I18nError> format_relative_time(const ProfileMap<RelativeTimeProfile>& profiles,
                                                           std::string_view locale, std::string_view profile,
                                                           std::string_view value, std::string_view unit) {
  TOLVO_TRY_VOID(lookup_format_profile(profiles, "relative_time", profile));
  if (unit != "day") {
    return std::unexpected(I18nError("I18N_RELATIVE_TIME_UNIT", "relative-time profile " + quoted_form(profile) +
                                                                    " requires unit 'day'; got " + quoted_form(unit)));
  }
  static auto* cache = new PreparedByLocale<PatternEntry>();  // never destroyed: usable during exit
  const std::shared_ptr<const PatternEntry> entry = TOLVO_TRY(cache->get(
      {}, locale, [&](const LocaleId& parsed) { return prepare_pattern_entry(parsed, "relative_time", profile); }));
  ExactDecimal decimal = TOLVO_TRY(read_format_value(value));
  const bool past = decimal.sign == DecimalSign::kMinus;
  decimal.sign = DecimalSign::kNone;
  const std::string number = layout_number(decimal, *entry->style);

  // The day pattern of the value's plural category and direction, once taken
  // from ICU. ICU chooses the category of a double written with at most 15
  // fraction digits, which is the value's own when it has at most 15 digits.
  int32_t fraction_digits = 0;
  const std::string proxy = plural_operand_text(decimal, fraction_digits);
  std::optional<size_t> category;
  if (proxy.size() <= (fraction_digits > 0 ? 16u : 15u)) category = entry->plural.category(proxy, fraction_digits);
  const char key[] = {past ? 'p' : 'f', static_cast<char>('0' + category.value_or(0))};
  if (category) {
    if (auto out = entry->with_pattern(std::string_view(key, 2), number)) return std::move(*out);
  }

  // ICU formats a number of the same plural operands (its number format
  // shows the same fraction digits, which its plural choice reads) in the
  // long day pattern; our exact layout takes the place of ICU's number.
  const int32_t shown = std::min(fraction_digits, 15);
  struct DayFormatters {
    std::unique_ptr<icu::NumberFormat> number;
    std::unique_ptr<icu::RelativeDateTimeFormatter> days;
  };
  static auto* formatters_cache = new IcuAnswerCache<Prepared<DayFormatters>>();  // never destroyed
  const Prepared<DayFormatters> formatters =
      formatters_cache->get(entry->key + "|" + std::to_string(shown), [&](const std::string&) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_shared<DayFormatters>();
        made->number.reset(icu::NumberFormat::createInstance(entry->locale, status));
        if (U_FAILURE(status) || made->number == nullptr) return Prepared<DayFormatters>{nullptr, u_errorName(status)};
        made->number->setMinimumFractionDigits(shown);
        made->number->setMaximumFractionDigits(shown);
        made->days = std::make_unique<icu::RelativeDateTimeFormatter>(
            entry->locale, made->number->clone(), UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) return Prepared<DayFormatters>{nullptr, u_errorName(status)};
        return Prepared<DayFormatters>{std::move(made), {}};
      });
  if (formatters.object == nullptr) return std::unexpected(format_data_error("relative_time", profile, formatters.error));
  UErrorCode status = U_ZERO_ERROR;
  const double quantity = std::strtod(proxy.c_str(), nullptr);
  icu::UnicodeString icu_number;
  formatters.object->number->format(quantity, icu_number);
  icu::UnicodeString text;
  formatters.object->days->format(quantity, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, UDAT_RELATIVE_DAYS, text,
                                  status);
  if (U_FAILURE(status)) return std::unexpected(format_data_error("relative_time", profile, u_errorName(status)));
  return entry->substitute(category ? std::string(key, 2) : std::string(), to_utf8(text), to_utf8(icu_number), number);
}

}  // namespace tolvo::i18n
