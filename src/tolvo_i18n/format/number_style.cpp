// Number styles prepared from ICU's data.
#include "tolvo_i18n/format/number_style.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/format/format_locale.h"
#include "vesk_support/thread_kept.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::i18n {
namespace {

// The affixes of a number that ICU formats as `value` (1 or -1) under
// `formatter`: the texts around the locale's digit one.
std::expected<Affixes, std::string> affixes_of(const icu::number::LocalizedNumberFormatter& formatter, int64_t value,
                                               const icu::UnicodeString& one) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter.formatInt(value, status).toString(status);
  if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  // The digit one is the anchor between the affixes: where 1 as a percentage is written "1%", the
  // prefix is empty and the suffix is "%".
  const int32_t at = text.indexOf(one);
  if (at < 0) return std::unexpected(std::string("ICU wrote no digit one"));
  // The digit's own length is used because a digit outside the BMP takes two UTF-16 units.
  return Affixes{to_utf8(text.tempSubString(0, at)), to_utf8(text.tempSubString(at + one.length()))};
}

// ICU's pattern formatter of `style` in `locale`, set to `currency` (the
// currency's own separators, where the locale has them, come with it).
std::expected<std::unique_ptr<icu::DecimalFormat>, std::string> pattern_format(const icu::Locale& locale,
                                                                              UNumberFormatStyle style,
                                                                              const icu::UnicodeString& currency) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, style, status));
  if (U_FAILURE(status) || format == nullptr) return std::unexpected(std::string(u_errorName(status)));
  // Both pointers name the same object until release() below, which runs only after the cast has
  // succeeded; on a failed cast `format` still owns the object and frees it.
  std::unique_ptr<icu::DecimalFormat> decimal(dynamic_cast<icu::DecimalFormat*>(format.get()));
  if (decimal == nullptr) return std::unexpected(std::string("ICU gave no decimal format"));
  format.release();
  if (!currency.isEmpty()) {
    decimal->setCurrency(currency.getBuffer(), status);
    if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
  }
  return decimal;
}

// The locale's minimum grouping digits: how many digits must stand before
// the first separator. ICU keeps the datum internal, so it is read off
// ICU's own grouping of 10^(primary), 10^(primary + 1), ...
std::expected<uint32_t, std::string> minimum_grouping_digits(const icu::number::LocalizedNumberFormatter& formatter,
                                                             uint32_t primary, const icu::UnicodeString& separator,
                                                             const Affixes& affixes) {
  // Measured in UTF-16 units, as indexOf counts them; the UTF-8 byte lengths of the affixes would
  // put the search window in the wrong place.
  const int32_t prefix_length = icu::UnicodeString::fromUTF8(affixes.prefix).length();
  const int32_t suffix_length = icu::UnicodeString::fromUTF8(affixes.suffix).length();
  if (primary == 0) return 1u;
  // With a primary size of 3 the probes are 1000, 10000, 100000 and 1000000. A locale that writes
  // "1000" but "10.000" shows its first separator at the second probe and gives 2.
  int64_t probe = 1;
  for (uint32_t i = 0; i < primary; ++i) probe *= 10;
  for (uint32_t digits = 1; digits <= 4; ++digits, probe *= 10) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatInt(probe, status).toString(status);
    if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
    const int32_t digits_end = text.length() - suffix_length;
    // The search stays between the affixes, because a separator such as U+00A0 can also stand in
    // an affix, for example before a percent sign, and would pass for grouping.
    if (digits_end > prefix_length && text.indexOf(separator, prefix_length, digits_end - prefix_length) >= 0) {
      return digits;
    }
  }
  return 1u;
}

std::expected<NumberStyle, std::string> build_style(const icu::Locale& locale, NumberKind kind,
                                                    std::string_view currency) {
  const bool money = kind == NumberKind::kCurrency;
  // Takes exactly three bytes, so for kCurrency the caller must pass a code of that length. For
  // the other kinds the text stays empty and pattern_format sets no currency.
  const icu::UnicodeString code16 =
      money ? icu::UnicodeString::fromUTF8(icu::StringPiece(currency.data(), 3)) : icu::UnicodeString();
  const UNumberFormatStyle pattern = kind == NumberKind::kPercent ? UNUM_PERCENT
                                     : money                     ? UNUM_CURRENCY
                                                                 : UNUM_DECIMAL;
  auto format = pattern_format(locale, pattern, code16);
  if (!format) return std::unexpected(std::move(format.error()));
  // Borrowed from `format`, which has to stay alive as long as `symbols` and the digit `one` below
  // are in use.
  const icu::DecimalFormatSymbols& symbols = *(*format)->getDecimalFormatSymbols();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(locale, status));
  if (U_FAILURE(status) || system == nullptr) return std::unexpected(std::string(u_errorName(status)));

  NumberStyle style;
  for (int32_t i = 0; i < 10; ++i) style.digits[static_cast<size_t>(i)] = to_utf8(symbols.getConstDigitSymbol(i));
  // Narrow means that each digit is a single UTF-8 byte and fits a char; Arabic-Indic digits take
  // two bytes each and leave narrow_digits unfilled.
  style.narrow = std::all_of(style.digits.begin(), style.digits.end(), [](const std::string& d) { return d.size() == 1; });
  if (style.narrow) {
    for (size_t i = 0; i < 10; ++i) style.narrow_digits[i] = style.digits[i][0];
  }
  style.numbering_system = system->getName();
  using Symbol = icu::DecimalFormatSymbols::ENumberFormatSymbol;
  style.decimal_separator =
      to_utf8(symbols.getSymbol(money ? Symbol::kMonetarySeparatorSymbol : Symbol::kDecimalSeparatorSymbol));
  style.grouping_separator =
      to_utf8(symbols.getSymbol(money ? Symbol::kMonetaryGroupingSeparatorSymbol : Symbol::kGroupingSeparatorSymbol));
  // A pattern with one size uses it for the further groups too: "#,##0" gives 3 and 3, while
  // "#,##,##0" gives 3 and 2.
  if ((*format)->isGroupingUsed() && (*format)->getGroupingSize() > 0) {
    style.primary_grouping = static_cast<uint32_t>((*format)->getGroupingSize());
    const int32_t secondary = (*format)->getSecondaryGroupingSize();
    style.secondary_grouping = secondary > 0 ? static_cast<uint32_t>(secondary) : style.primary_grouping;
  }

  // Integer precision makes 1 a lone digit. A currency formatter could otherwise write "1.00", and
  // affixes_of would take ".00" for part of the suffix.
  icu::number::LocalizedNumberFormatter formatter =
      icu::number::NumberFormatter::withLocale(locale).precision(icu::number::Precision::integer());
  if (kind == NumberKind::kPercent) {
    formatter = formatter.unit(icu::NoUnit::percent());
  } else if (money) {
    icu::CurrencyUnit unit(code16.getBuffer(), status);
    if (U_FAILURE(status)) return std::unexpected(std::string(u_errorName(status)));
    formatter = formatter.unit(unit);
  }
  const icu::UnicodeString& one = symbols.getConstDigitSymbol(1);
  auto plain = affixes_of(formatter, 1, one);
  auto minus = affixes_of(formatter, -1, one);
  auto plus = affixes_of(formatter.sign(UNUM_SIGN_ALWAYS), 1, one);
  if (!plain) return std::unexpected(std::move(plain.error()));
  if (!minus) return std::unexpected(std::move(minus.error()));
  if (!plus) return std::unexpected(std::move(plus.error()));
  style.unsigned_affixes = std::move(*plain);
  style.minus_affixes = std::move(*minus);
  style.plus_affixes = std::move(*plus);

  const icu::UnicodeString separator = icu::UnicodeString::fromUTF8(style.grouping_separator);
  // Runs after the affixes are stored, because their lengths mark off the digits in each probe.
  auto minimum = minimum_grouping_digits(formatter, style.primary_grouping, separator, style.unsigned_affixes);
  if (!minimum) return std::unexpected(std::move(minimum.error()));
  style.minimum_grouping_digits = *minimum;
  return style;
}

// Prepared styles by ICU locale name and currency code, the least recently
// used dropped past the bound.
class StyleCache {
 public:
  std::expected<std::shared_ptr<const NumberStyle>, std::string> get(const LocaleId& locale, NumberKind kind,
                                                                     std::string_view currency) {
    // Keyed by what decides the style, so that a hit asks nothing of ICU.
    std::string key = write_language_identifier(locale.id);
    for (const UnicodeKeyword& keyword : locale.extensions.unicode_keywords) {
      // Other keywords stay out of the key, so locales that differ only in them share one entry.
      if (keyword.key == "nu") key += "-u-nu-" + keyword.type;
    }
    // The NUL divides the two texts, so that the end of a locale cannot be read as the start of a
    // currency code.
    key += '\0';
    key += currency;
    // Needed for hits as well, since they reorder the list. It is held while a style is built:
    // threads that miss the same style build it once, and other callers of this cache wait
    // meanwhile.
    std::lock_guard<std::mutex> guard(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      // splice relinks the node without copying it, so the iterator kept in the entry stays valid.
      order_.splice(order_.begin(), order_, it->second.position);
      return it->second.style;
    }
    auto built = build_style(icu_format_locale(locale), kind, currency);
    // A failure leaves no entry, so the next request tries the build again.
    if (!built) return std::unexpected(std::move(built.error()));
    auto style = std::make_shared<const NumberStyle>(std::move(*built));
    order_.push_front(key);
    entries_.emplace(std::move(key), Entry{style, order_.begin()});
    if (entries_.size() > kMaxEntries) {
      // The map entry goes first, because its key is read from the list node that pop_back
      // destroys. Entry 513 drives out the one used longest ago; holders of a dropped style keep
      // it alive through their shared_ptr.
      entries_.erase(order_.back());
      order_.pop_back();
    }
    return style;
  }

 private:
  static constexpr size_t kMaxEntries = 512;
  struct Entry {
    std::shared_ptr<const NumberStyle> style;
    std::list<std::string>::iterator position;
  };
  std::mutex mutex_;
  std::list<std::string> order_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace

// The styles one thread used lately, by locale argument as written and
// currency code; two ways per set, the one used less recently replaced.
class NumberStyleMemo {
 public:
  const NumberStyle* find(std::string_view locale, std::string_view currency) {
    Set& set = sets_[set_of(locale, currency)];
    for (uint8_t w = 0; w < 2; ++w) {
      const Way& way = set.ways[w];
      // A null style marks a way not yet filled; without this test an empty locale and currency
      // would match it.
      if (way.style != nullptr && way.locale == locale && way.currency == currency) {
        set.recent = w;
        return way.style.get();
      }
    }
    return nullptr;
  }

  const NumberStyle* keep(std::string_view locale, std::string_view currency,
                          std::shared_ptr<const NumberStyle> style) {
    Set& set = sets_[set_of(locale, currency)];
    // Turns to the way that was not used last and marks it as recent: with recent at 0, way 1 is
    // overwritten and way 0 is next in line.
    set.recent = static_cast<uint8_t>(1 - set.recent);
    Way& way = set.ways[set.recent];
    way.locale.assign(locale);
    way.currency.assign(currency);
    way.style = std::move(style);
    // The pointer is borrowed. This way's share of the style ends when a later keep replaces it.
    return way.style.get();
  }

 private:
  static constexpr size_t kSets = 64;
  struct Way {
    std::string locale;
    std::string currency;
    std::shared_ptr<const NumberStyle> style;
  };
  struct Set {
    std::array<Way, 2> ways;
    uint8_t recent = 0;  // the way found or kept last
  };

  // FNV-1a over both texts.
  static size_t set_of(std::string_view locale, std::string_view currency) {
    uint64_t h = 14695981039346656037ull;
    for (char c : locale) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (char c : currency) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The fold brings high bits into the six low ones that the modulus keeps. The texts are hashed
    // without a divider, so "ab" with "c" and "a" with "bc" share a set; find tells them apart by
    // comparing both.
    return static_cast<size_t>(h ^ (h >> 29)) % kSets;
  }

  std::array<Set, kSets> sets_;
};

// Placed below NumberStyleMemo because delete needs the complete type to run its destructors.
void NumberLocale::FreeMemos::operator()(Memos* memos) const noexcept { delete memos; }

std::expected<NumberLocale, I18nError> NumberLocale::check(std::string_view text, NumberKind kind,
                                                           std::string_view currency) {
  NumberLocale out;
  out.text_ = text;
  out.known_kind_ = kind;
  out.known_currency_ = currency;
  // This thread's memos, on the heap (they are large) from its first use;
  // once the thread is ending, memos of the call's own.
  out.memos_ = vesk::thread_memo<Memos>();
  if (out.memos_ == nullptr) {
    out.own_memos_.reset(new Memos());
    // The block is on the heap, so this pointer still holds after `out` is moved to the caller.
    out.memos_ = out.own_memos_.get();
  }
  out.known_ = (*out.memos_)[static_cast<size_t>(kind)].find(text, currency);
  // A memo hit means the text parsed before, since styles are kept only after a successful parse.
  // parsed_ then stays empty, and style() parses only if it needs another style.
  if (out.known_ == nullptr) {
    auto parsed = parse_format_locale(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    out.parsed_.emplace(std::move(*parsed));
  }
  return out;
}

std::expected<const NumberStyle*, std::string> NumberLocale::style(NumberKind kind, std::string_view currency) {
  NumberStyleMemo& memo = (*memos_)[static_cast<size_t>(kind)];
  // Answers the pair given to check() without hashing. Another kind or currency goes to this
  // thread's memo, and only then to the shared caches with their locks.
  if (known_ != nullptr && kind == known_kind_ && currency == known_currency_) return known_;
  if (const NumberStyle* found = memo.find(text_, currency)) return found;
  if (!parsed_) {
    // The text was known for another kind, so it parses.
    auto parsed = parse_format_locale(text_);
    if (!parsed) return std::unexpected(parsed.error().message);
    parsed_.emplace(std::move(*parsed));
  }
  auto built = number_style(*parsed_, kind, currency);
  if (!built) return std::unexpected(std::move(built.error()));
  return memo.keep(text_, currency, std::move(*built));
}

std::expected<std::shared_ptr<const NumberStyle>, std::string> number_style(const LocaleId& locale, NumberKind kind,
                                                                            std::string_view currency) {
  // One cache per kind, which is why the key in StyleCache leaves the kind out. The kind's numeric
  // value is the index and must stay below 3.
  static auto* caches = new std::array<StyleCache, 3>();  // never destroyed: usable during exit
  return (*caches)[static_cast<size_t>(kind)].get(locale, kind, currency);
}

std::expected<NumberParserData, I18nError> number_parser_data(const LocaleId& locale, std::string_view profile) {
  // The decimal style is used whatever the profile; make_percent_parser puts the percent pattern's
  // group sizes over these afterwards.
  auto style = number_style(locale, NumberKind::kDecimal);
  if (!style) {
    return std::unexpected(I18nError("I18N_FORMAT_DATA", "could not construct number parser profile " +
                                                             quoted_form(profile) + ": " + style.error()));
  }
  const NumberStyle& s = **style;
  // Filled by position, so the order has to follow the fields of NumberParserData. The empty
  // braces hold the place of the digits, which the loop below fills in.
  NumberParserData data{s.decimal_separator,   s.grouping_separator,  s.minus_affixes.prefix,
                        s.minus_affixes.suffix, s.plus_affixes.prefix, s.plus_affixes.suffix,
                        s.numbering_system,     {},                    s.primary_grouping,
                        s.secondary_grouping};
  for (size_t i = 0; i < 10; ++i) {
    const vesk::Utf8Char c = vesk::decode_utf8_at(s.digits[i], 0, s.digits[i].size());
    // Each digit must be exactly one code point, because DigitSet looks digits up by code point.
    if (s.digits[i].empty() || c.length != s.digits[i].size()) {
      return std::unexpected(
          I18nError("I18N_NUMBER_PARSE_DATA", "number profile " + quoted_form(profile) + " did not load decimal digits"));
    }
    data.digits[i] = c.code_point;
  }
  return data;
}

}  // namespace tolvo::i18n
