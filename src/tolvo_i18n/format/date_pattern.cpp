// Compiling a formatter's pattern into literal texts and Gregorian fields,
// and writing instants with it.
#include "tolvo_i18n/format/date_pattern.h"

#include <unicode/calendar.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <cstring>

#include "tolvo_i18n/format/format_locale.h"
#include "tolvo_i18n/format/temporal_input.h"

namespace tolvo::i18n {
namespace {

constexpr int64_t kMillisPerDay = 86'400'000;

// The texts ICU's `get(count)` returns, as UTF-8.
template <class Get>
std::vector<std::string> utf8_all(Get get) {
  // `get` sets the count through its reference parameter. A null table gives an empty list, which
  // the size test in compile then refuses.
  int32_t count = 0;
  const icu::UnicodeString* texts = get(count);
  std::vector<std::string> out;
  if (texts == nullptr) return out;
  out.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) out.push_back(to_utf8(texts[i]));
  return out;
}

// The symbol table of a text field (`letter` repeated `count` times), or
// none when the field is numeric or unknown. Weekday tables start with
// Sunday at index 1, as ICU keeps them.
std::optional<std::vector<std::string>> symbol_table(const icu::DateFormatSymbols& symbols, char16_t letter,
                                                     int32_t count) {
  using Symbols = icu::DateFormatSymbols;
  // None does not yet mean failure: compile next asks whether the letter is a numeric field. "MM"
  // has no table and is written in digits, while "GGGGGG" has neither form and is refused.
  switch (letter) {
    case u'G':
      if (count <= 3) return utf8_all([&](int32_t& n) { return symbols.getEras(n); });
      if (count == 4) return utf8_all([&](int32_t& n) { return symbols.getEraNames(n); });
      if (count == 5) return utf8_all([&](int32_t& n) { return symbols.getNarrowEras(n); });
      return std::nullopt;
    case u'M':
    case u'L': {
      // Many languages inflect a month name inside a date, so ICU keeps a format form for M and a
      // standalone form for L.
      const Symbols::DtContextType context = letter == u'M' ? Symbols::FORMAT : Symbols::STANDALONE;
      if (count == 3) return utf8_all([&](int32_t& n) { return symbols.getMonths(n, context, Symbols::ABBREVIATED); });
      if (count == 4) return utf8_all([&](int32_t& n) { return symbols.getMonths(n, context, Symbols::WIDE); });
      if (count == 5) return utf8_all([&](int32_t& n) { return symbols.getMonths(n, context, Symbols::NARROW); });
      return std::nullopt;
    }
    case u'E':
    case u'c':
    case u'e': {
      if (letter != u'E' && count < 3) return std::nullopt;  // numeric local weekday
      const Symbols::DtContextType context = letter == u'c' ? Symbols::STANDALONE : Symbols::FORMAT;
      // E, EE and EEE all mean the abbreviated name; c and e get here only from three letters on.
      if (count <= 3) return utf8_all([&](int32_t& n) { return symbols.getWeekdays(n, context, Symbols::ABBREVIATED); });
      if (count == 4) return utf8_all([&](int32_t& n) { return symbols.getWeekdays(n, context, Symbols::WIDE); });
      if (count == 5) return utf8_all([&](int32_t& n) { return symbols.getWeekdays(n, context, Symbols::NARROW); });
      if (count == 6) return utf8_all([&](int32_t& n) { return symbols.getWeekdays(n, context, Symbols::SHORT); });
      return std::nullopt;
    }
    case u'a':
      if (count <= 3) return utf8_all([&](int32_t& n) { return symbols.getAmPmStrings(n); });
      return std::nullopt;
    default: return std::nullopt;
  }
}

// M and L also have text forms, so the letter alone does not settle it; compile consults
// symbol_table first.
bool is_numeric_field(char16_t letter) {
  return letter == u'y' || letter == u'M' || letter == u'L' || letter == u'd' || letter == u'h' || letter == u'H' ||
         letter == u'K' || letter == u'k' || letter == u'm' || letter == u's';
}

// Floor division and its remainder, for instants before 1970.
int64_t floor_div(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

}  // namespace

CivilFields civil_fields(int64_t millis) {
  // Rounds towards the past, so the time of day is never negative. For -1 ms the day is -1 and
  // 86,399,999 ms remain, which gives 1969-12-31 23:59:59; plain division would give day 0 and a
  // negative rest.
  const int64_t days = floor_div(millis, kMillisPerDay);
  const int64_t seconds = (millis - days * kMillisPerDay) / 1000;
  const IsoDate date = civil_from_days(days);
  CivilFields out;
  out.year = date.year;
  out.month = date.month;
  out.day = date.day;
  // Adding 4 makes Sunday 0. Day 0 gives 4; day 3 gives 3 - 7 + 4 = 0, a Sunday; day -1 gives 3, a
  // Wednesday.
  out.weekday = static_cast<uint32_t>(days - floor_div(days + 4, 7) * 7 + 4);  // 1970-01-01 was a Thursday
  out.hour = static_cast<uint32_t>(seconds / 3600);
  out.minute = static_cast<uint32_t>(seconds / 60 % 60);
  out.second = static_cast<uint32_t>(seconds % 60);
  return out;
}

// Takes the digits first, then walks the pattern once and turns it into items in pattern order.
// Whatever write could not reproduce ends in none, so write itself needs no error path.
std::optional<DatePatternWriter> DatePatternWriter::compile(const icu::SimpleDateFormat& format) {
  DatePatternWriter writer;
  const auto* numbers = dynamic_cast<const icu::DecimalFormat*>(format.getNumberFormat());
  if (numbers == nullptr) return std::nullopt;
  const icu::DecimalFormatSymbols* number_symbols = numbers->getDecimalFormatSymbols();
  if (number_symbols == nullptr) return std::nullopt;
  static constexpr icu::DecimalFormatSymbols::ENumberFormatSymbol kDigits[] = {
      icu::DecimalFormatSymbols::kZeroDigitSymbol,  icu::DecimalFormatSymbols::kOneDigitSymbol,
      icu::DecimalFormatSymbols::kTwoDigitSymbol,   icu::DecimalFormatSymbols::kThreeDigitSymbol,
      icu::DecimalFormatSymbols::kFourDigitSymbol,  icu::DecimalFormatSymbols::kFiveDigitSymbol,
      icu::DecimalFormatSymbols::kSixDigitSymbol,   icu::DecimalFormatSymbols::kSevenDigitSymbol,
      icu::DecimalFormatSymbols::kEightDigitSymbol, icu::DecimalFormatSymbols::kNineDigitSymbol};
  for (size_t i = 0; i < 10; ++i) {
    writer.digits_[i] = to_utf8(number_symbols->getSymbol(kDigits[i]));
    if (writer.digits_[i].empty()) return std::nullopt;
    // One differing digit is enough to send append_number through the digit table.
    if (writer.digits_[i] != std::string(1, static_cast<char>('0' + i))) writer.ascii_digits_ = false;
  }
  const icu::DateFormatSymbols* symbols = format.getDateFormatSymbols();
  if (symbols == nullptr) return std::nullopt;

  icu::UnicodeString pattern;
  format.toPattern(pattern);
  const int32_t length = pattern.length();
  icu::UnicodeString literal;
  // Stores the pending literal as a byte range of the shared literals_ text. With nothing pending
  // it adds no item, so it can be called before every field and once at the end.
  auto flush_literal = [&] {
    if (literal.isEmpty()) return;
    Item item;
    item.begin = static_cast<uint32_t>(writer.literals_.size());
    literal.toUTF8String(writer.literals_);
    item.end = static_cast<uint32_t>(writer.literals_.size());
    writer.items_.push_back(item);
    literal.remove();
  };
  bool quoted = false;
  for (int32_t i = 0; i < length;) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      // A doubled quote is an apostrophe both inside and outside quoted text. The pattern h
      // 'o''clock' becomes the field h and the single literal " o'clock", its leading space
      // included.
      if (i + 1 < length && pattern.charAt(i + 1) == u'\'') {
        literal.append(u'\'');
        i += 2;
      } else {
        // The quote itself is not output, and the literal is not flushed, so quoted and unquoted
        // text next to each other form one run.
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    // Only ASCII letters are pattern letters; punctuation, spaces and characters of other scripts
    // are literal even without quotes.
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (quoted || !letter) {
      literal.append(c);
      ++i;
      continue;
    }
    int32_t count = 1;
    while (i + count < length && pattern.charAt(i + count) == c) ++count;
    i += count;
    // The text before a field has to become an item ahead of it, or the output order would change.
    flush_literal();
    if (count > 6) return std::nullopt;
    Item item;
    item.letter = static_cast<char>(c);
    item.count = static_cast<uint8_t>(count);
    if (c == u'z') {
      if (count > 4) return std::nullopt;
    } else if (auto table = symbol_table(*symbols, c, count)) {
      // These are the smallest sizes that the indexing in write needs: 0 and 1 for era and day
      // period, 0 to 11 for months, 1 to 7 for weekdays. A shorter table would be read past its
      // end.
      const size_t needed = c == u'G' || c == u'a' ? 2 : c == u'M' || c == u'L' ? 12 : 8;
      if (table->size() < needed) return std::nullopt;
      item.table = static_cast<uint16_t>(writer.tables_.size());
      writer.tables_.push_back(std::move(*table));
    } else if (!is_numeric_field(c) || count > (c == u'y' ? 6 : 2) || ((c == u'M' || c == u'L') && count > 2)) {
      // Refuses letters without a known form, such as Q, and numeric runs that are too long: "ddd"
      // fails, while a year may have up to six letters.
      return std::nullopt;
    }
    writer.items_.push_back(item);
  }
  // An unclosed quote leaves the end of the pattern ambiguous.
  if (quoted) return std::nullopt;
  flush_literal();
  // Times of day are the same in every calendar; dates only in ours.
  const bool dates = std::any_of(writer.items_.begin(), writer.items_.end(), [](const Item& item) {
    return std::string_view("GyMLdEce").find(item.letter) != std::string_view::npos && item.letter != 0;
  });
  if (dates && std::strcmp(format.getCalendar()->getType(), "gregorian") != 0) return std::nullopt;
  return writer;
}

// Collects digits from the lowest up and writes them in reverse. For 5 with two digits the buffer
// holds '5', '0' and the output is "05". The do loop gives zero one digit, and 16 places are
// enough for the ten digits of the largest value.
void DatePatternWriter::append_number(uint32_t value, uint32_t min_digits, std::string& out) const {
  char buffer[16];
  size_t n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < min_digits && n < sizeof buffer) buffer[n++] = '0';
  if (ascii_digits_) {
    while (n > 0) out += buffer[--n];
    return;
  }
  while (n > 0) out += digits_[static_cast<size_t>(buffer[--n] - '0')];
}

void DatePatternWriter::write(const CivilFields& f, std::string_view zone, std::string& out) const {
  const bool common_era = f.year >= 1;
  // There is no year 0 in era counting: astronomical 0 becomes 1 BC and -43 becomes 44 BC.
  const uint32_t year_of_era = static_cast<uint32_t>(common_era ? f.year : 1 - f.year);
  for (const Item& item : items_) {
    switch (item.letter) {
      case 0: out.append(literals_, item.begin, item.end - item.begin); break;
      case 'G': out += tables_[item.table][common_era ? 1 : 0]; break;
      case 'y':
        // Two letters mean the last two digits, so 2005 gives "05". Any other count is a minimum
        // width that never cuts: 2024 under "y" stays "2024", and 44 under "yyyy" gives "0044".
        if (item.count == 2) {
          append_number(year_of_era % 100, 2, out);
        } else {
          append_number(year_of_era, item.count, out);
        }
        break;
      case 'M':
      case 'L':
        if (item.count <= 2) {
          append_number(f.month, item.count, out);
        } else {
          // Month tables start at index 0, while the month field starts at 1.
          out += tables_[item.table][f.month - 1];
        }
        break;
      case 'd': append_number(f.day, item.count, out); break;
      case 'E':
      case 'c':
      // Sunday is 0 in the fields but 1 in ICU's tables.
      case 'e': out += tables_[item.table][f.weekday + 1]; break;
      case 'a': out += tables_[item.table][f.hour < 12 ? 0 : 1]; break;
      // Runs from 1 to 12: hour 0 and hour 12 both show 12, and 13 shows 1.
      case 'h': append_number(f.hour % 12 == 0 ? 12 : f.hour % 12, item.count, out); break;
      case 'H': append_number(f.hour, item.count, out); break;
      // Runs from 0 to 11, so noon shows 0 here, unlike with h.
      case 'K': append_number(f.hour % 12, item.count, out); break;
      // Runs from 1 to 24: midnight shows 24 and the other hours are unchanged.
      case 'k': append_number(f.hour == 0 ? 24 : f.hour, item.count, out); break;
      case 'm': append_number(f.minute, item.count, out); break;
      case 's': append_number(f.second, item.count, out); break;
      // The length of the zone field is not looked at here, so the caller must pass the name in
      // the form the pattern asks for.
      case 'z': out += zone; break;
      default: break;
    }
  }
}

}  // namespace tolvo::i18n
