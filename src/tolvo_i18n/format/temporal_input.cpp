// Reading typed dates and times against the fields of a formatted sample,
// resolving them into values, and writing the graded result.
#include "tolvo_i18n/format/temporal_input.h"

#include <algorithm>
#include <cstring>

#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::i18n {
namespace {

// Turns typed date and time text into graded values in three stages. `scan_temporal_text` walks
// one whole input, while `check_date_segments` and `check_time_segments` take an input per field;
// they fill a `TemporalFieldMap` with ASCII text or stop at the first `InputIssue`.
// `resolve_date_fields` and `resolve_time_fields` then read that map into values with a state and
// code, and the result writers put state, value and code into JSON. Readers reject bidi controls
// before they strip bidi marks, and the map holds its own bytes because the readers' views may
// point into a stripped copy that dies with them.
constexpr bool is_typed_space(char32_t cp) { return cp == 0x20 || cp == 0xA0 || cp == 0x202F; }

// The byte length of the mark U+061C, U+200E or U+200F at `pos`, else 0.
size_t mark_length_at(std::string_view text, size_t pos) {
  // `pos` must be inside `text`: the first byte is read unchecked, while the later ones are read
  // after a length test, so a mark cut off at the end counts as no mark.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(pos) == 0xD8 && pos + 1 < text.size() && byte(pos + 1) == 0x9C) return 2;
  if (byte(pos) == 0xE2 && pos + 2 < text.size() && byte(pos + 1) == 0x80 &&
      (byte(pos + 2) == 0x8E || byte(pos + 2) == 0x8F)) {
    return 3;
  }
  return 0;
}

// Tests the two possible lead bytes first, so plain ASCII text is passed over without calling
// `mark_length_at`.
bool has_bidi_mark(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c == 0xD8 || c == 0xE2) && mark_length_at(text, i) != 0) return true;
  }
  return false;
}

// Input with its marks removed: a view of the input itself when it has
// none (the common case), else of a stripped copy kept here.
class Unmarked {
 public:
  // `view_` may point into `copy_`, so the object has to stay where it was built and outlive each
  // view taken from it.
  explicit Unmarked(std::string_view input) : view_(input) {
    if (has_bidi_mark(input)) {
      copy_ = strip_bidi_marks(input);
      view_ = copy_;
    }
  }
  std::string_view view() const { return view_; }

 private:
  std::string copy_;
  std::string_view view_;
};

// The value of the locale digit that starts `text`, with its byte length.
struct DigitAt {
  int value;  // -1 when the character is no locale digit
  uint32_t length;
};

// Decodes the character at `pos`, which must be inside `text`. The length is filled in for a
// non-digit too. ASCII digits count only when they are in `digits`, so "5" gives -1 for a locale
// whose digits are another set.
DigitAt digit_at(std::string_view text, size_t pos, const LocaleDigits& digits) {
  const vesk::Utf8Char c = vesk::decode_utf8_at(text, pos, text.size());
  // Locale digits run consecutively in every decimal numbering system; the
  // search below also serves any other set.
  if (c.code_point >= digits[0] && c.code_point <= digits[0] + 9 && digits[9] == digits[0] + 9) {
    // With digits starting at U+0660, U+0663 gives 3.
    return {static_cast<int>(c.code_point - digits[0]), c.length};
  }
  for (int i = 0; i < 10; ++i) {
    if (digits[static_cast<size_t>(i)] == c.code_point) return {i, c.length};
  }
  return {-1, c.length};
}

// Reads `text` (at most 5 ASCII digits) as a number.
uint32_t ascii_value(std::string_view text) {
  // Five digits reach 99999 at most, so the sum cannot overflow; empty text gives 0.
  uint32_t value = 0;
  for (char c : text) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

// Null means the reader succeeded. The pointer leads into `result` itself, so callers copy the
// issue out before that variant goes away.
template <class T>
const InputIssue* issue_of(const T& result) {
  return std::get_if<InputIssue>(&result);
}

// 2000 and 2024 are leap years, 1900 is not. The tests compare remainders with zero, so they also
// hold for year 0 and negative years, which a calendar offset can produce.
bool is_leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// `month` must be 1 to 12, since it indexes the table unchecked; `to_iso` tests that before it
// calls here.
uint32_t month_length(int64_t year, uint32_t month) {
  static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::string_view parse_state_text(ParseState state) {
  switch (state) {
    case ParseState::kValid: return "valid";
    case ParseState::kIncomplete: return "incomplete";
    case ParseState::kInvalid: return "invalid";
    case ParseState::kAmbiguous: return "ambiguous";
  }
  // Reached only by a value outside the four cases above.
  vesk::stop("unknown parse state");
}

// No grade maps to `kValid`: text with an issue cannot come out as a valid result.
ParseState state_of(IssueGrade grade) {
  switch (grade) {
    case IssueGrade::kIncomplete: return ParseState::kIncomplete;
    case IssueGrade::kInvalid: return ParseState::kInvalid;
    case IssueGrade::kAmbiguous: return ParseState::kAmbiguous;
  }
  vesk::stop("unknown issue grade");
}

bool TemporalParts::has(TemporalFieldKind kind) const {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Copies the text, so the caller's buffer may go away afterwards. Storing a kind again replaces
// its earlier text.
void TemporalFieldMap::store(TemporalFieldKind kind, std::string_view text) {
  Field& field = fields_[static_cast<size_t>(kind)];
  // Must come before the copy, which has no bound of its own. The readers here stay within it:
  // five year digits, three digits of a month ordinal, or "am" and "pm".
  if (text.size() > field.bytes.size()) vesk::stop("temporal field text longer than five bytes");
  std::memcpy(field.bytes.data(), text.data(), text.size());
  field.size = static_cast<uint8_t>(text.size());
  field.present = true;
}

// The view points into this map, so it is good while the map lives and the field is not stored
// again. Null means the field was not stored, which differs from stored empty text.
std::optional<std::string_view> TemporalFieldMap::get(TemporalFieldKind kind) const {
  const Field& field = fields_[static_cast<size_t>(kind)];
  if (!field.present) return std::nullopt;
  return std::string_view(field.bytes.data(), field.size);
}

// Fields present in `other` win; those it lacks keep their value here. Maps of date fields and of
// time fields hold different kinds and so combine without loss.
void TemporalFieldMap::merge(const TemporalFieldMap& other) {
  for (size_t i = 0; i < kTemporalFieldKinds; ++i) {
    if (other.fields_[i].present) fields_[i] = other.fields_[i];
  }
}

// Finds U+202A to U+202E (E2 80 AA to AE) and U+2066 to U+2069 (E2 81 A6 to A9). The marks that
// `strip_bidi_marks` drops are not among them, so text with only marks passes.
bool has_bidi_control(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (end - p >= 3) {
    // Leaves the last two bytes out of the search, so a lead byte found here has both following
    // bytes inside the text.
    const void* found = std::memchr(p, 0xE2, static_cast<size_t>(end - p - 2));
    if (found == nullptr) return false;
    p = static_cast<const char*>(found);
    const auto b1 = static_cast<unsigned char>(p[1]);
    const auto b2 = static_cast<unsigned char>(p[2]);
    if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) return true;
    // Steps past this lead byte only; without it the search would find the same byte again
    // forever.
    ++p;
  }
  return false;
}

std::string strip_bidi_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t mark = mark_length_at(text, i);
    if (mark != 0) {
      i += mark;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Compares two texts whose lengths may differ even on a full match, because the three kinds of
// space stand for each other. The `consumed` count is therefore in bytes of `rest`, not of
// `expected`: an expected U+202F matched by a plain space moves `e` by three and `r` by one.
PrefixMatch match_typed_prefix(std::string_view expected, std::string_view rest) {
  size_t e = 0;
  size_t r = 0;
  while (e < expected.size()) {
    // Input that ends before the expected text does is unfinished, not wrong, which lets callers
    // grade it as incomplete.
    if (r == rest.size()) return {PrefixMatch::kCutShort, r};
    const vesk::Utf8Char want = vesk::decode_utf8_at(expected, e, expected.size());
    if (is_typed_space(want.code_point)) {
      const vesk::Utf8Char got = vesk::decode_utf8_at(rest, r, rest.size());
      if (!is_typed_space(got.code_point)) {
        // A partly typed U+00A0 or U+202F still compares bytewise.
        const size_t left = rest.size() - r;
        // For an expected U+202F (E2 80 AF), input ending in E2 80 is cut short, while a complete
        // different character is a mismatch.
        if (left < want.length && expected.compare(e, left, rest.substr(r)) == 0) {
          return {PrefixMatch::kCutShort, rest.size()};
        }
        return {PrefixMatch::kMismatch, r};
      }
      e += want.length;
      r += got.length;
      continue;
    }
    for (uint32_t i = 0; i < want.length; ++i, ++e, ++r) {
      if (r == rest.size()) return {PrefixMatch::kCutShort, r};
      if (rest[r] != expected[e]) return {PrefixMatch::kMismatch, r};
    }
  }
  return {PrefixMatch::kFull, r};
}

// Takes digits up to the first other character and hands the remainder back in `rest`: "5/3" gives
// "5" with "/3" left. The digits come out as ASCII whatever the locale's set is.
std::variant<FieldDigits, InputIssue> read_field_digits(std::string_view text, const LocaleDigits& digits,
                                                        uint32_t max) {
  // Nothing typed yet is incomplete; text that starts with something other than a digit is invalid
  // further down.
  if (text.empty()) return incomplete("missing_date_field");
  FieldDigits out;
  size_t pos = 0;
  while (pos < text.size()) {
    const DigitAt d = digit_at(text, pos, digits);
    if (d.value < 0) break;
    // A digit beyond `max` is an error and is not left for the next field: "123" with a limit of 2
    // fails here. The test also keeps the write below inside `ascii`, so `max` must not exceed
    // that buffer.
    if (out.count == max) return invalid("date_field_too_long");
    out.ascii[out.count++] = static_cast<char>('0' + d.value);
    pos += d.length;
  }
  if (out.count == 0) return invalid("foreign_or_invalid_digit");
  out.rest = text.substr(pos);
  return out;
}

namespace {

// The longest entry of `table` whose text starts `text`, or null.
template <class Entry>
const Entry* longest_prefix_entry(const std::vector<Entry>& table, std::string_view text, size_t& consumed) {
  // Entries no longer than the best one are skipped, so "June 5" picks "June" over "Jun" in
  // whatever order they stand, and the earlier of two equally long entries wins. `consumed` is set
  // only when an entry matches.
  const Entry* best = nullptr;
  for (const Entry& entry : table) {
    if (best != nullptr && entry.text.size() <= best->text.size()) continue;
    const PrefixMatch match = match_typed_prefix(entry.text, text);
    // A name typed in part does not count, so "Ja" for "January" finds no entry unless the table
    // also lists a shorter form that matches.
    if (match.kind != PrefixMatch::kFull) continue;
    best = &entry;
    consumed = match.consumed;
  }
  return best;
}

}  // namespace

std::variant<MatchedName, InputIssue> match_month_name(const MonthNameTable& table, std::string_view text) {
  size_t consumed = 0;
  const MonthNameEntry* entry = longest_prefix_entry(table, text, consumed);
  if (entry == nullptr) return text.empty() ? incomplete("missing_month_name") : invalid("unknown_month_name");
  // One text can stand for several months, as a one-letter name may; the choice is left to the
  // user instead of taking the first.
  if (entry->ordinals.size() != 1) return InputIssue{"ambiguous_month_name", IssueGrade::kAmbiguous};
  MatchedName out;
  const uint8_t ordinal = entry->ordinals.front();
  // Writes the ordinal as decimal digits without padding, so `resolve_date_fields` reads a named
  // month just like a typed number. 12 becomes "12" and 7 becomes "7".
  if (ordinal >= 100) out.ascii[out.size++] = static_cast<char>('0' + ordinal / 100);
  if (ordinal >= 10) out.ascii[out.size++] = static_cast<char>('0' + ordinal / 10 % 10);
  out.ascii[out.size++] = static_cast<char>('0' + ordinal % 10);
  out.rest = text.substr(consumed);
  return out;
}

std::variant<MatchedName, InputIssue> match_day_period(const DayPeriodTable& table, std::string_view text) {
  size_t consumed = 0;
  const DayPeriodEntry* entry = longest_prefix_entry(table, text, consumed);
  if (entry == nullptr) return text.empty() ? incomplete("missing_day_period") : invalid("unknown_day_period");
  MatchedName out;
  // `resolve_time_fields` compares with exactly "pm", so the locale's own wording ends here. The
  // third byte is filler that `size` leaves out.
  out.ascii = {entry->is_pm ? 'p' : 'a', 'm', 0};
  out.size = 2;
  out.rest = text.substr(consumed);
  return out;
}

namespace {

// Matches the literal `literal` at the start of `rest` and drops it.
std::optional<InputIssue> match_separator(std::string_view literal, std::string_view& rest) {
  // Adjacent fields and patterns without leading or trailing text have an empty literal, which
  // matches without consuming anything.
  if (literal.empty()) return std::nullopt;
  const PrefixMatch match = match_typed_prefix(literal, rest);
  switch (match.kind) {
    // Only a full match moves `rest`, by the typed length, which can be shorter than the literal
    // when its spaces were typed as plain ones.
    case PrefixMatch::kFull: rest.remove_prefix(match.consumed); return std::nullopt;
    case PrefixMatch::kCutShort: return incomplete("unfinished_date_separator");
    case PrefixMatch::kMismatch: return invalid("wrong_date_separator");
  }
  vesk::stop("unknown prefix match");
}

}  // namespace

// `parts.literals` needs one entry more than `parts.kinds`: the text before the first field, then
// the text after each. With literals "", "/", "/" and "" around month, day and year, "3/7/2024"
// stores "3", "7" and "2024". The leftmost problem is the one reported, so "3/" ends as an
// incomplete "missing_date_field".
TemporalReading scan_temporal_text(std::string_view input, const TemporalParts& parts, const LocaleDigits& digits) {
  if (has_bidi_control(input)) return invalid("bidi_control");
  const Unmarked unmarked(input);
  std::string_view rest = unmarked.view();
  if (auto issue = match_separator(parts.literals.front(), rest)) return *issue;
  TemporalFieldMap map;
  for (size_t i = 0; i < parts.kinds.size(); ++i) {
    const TemporalFieldKind kind = parts.kinds[i];
    if (kind == TemporalFieldKind::kDayPeriod ||
        (kind == TemporalFieldKind::kMonth && !parts.numeric_month)) {
      auto name = kind == TemporalFieldKind::kMonth ? match_month_name(parts.month_names, rest)
                                                    : match_day_period(parts.day_periods, rest);
      if (const InputIssue* issue = issue_of(name)) return *issue;
      const MatchedName& matched = std::get<MatchedName>(name);
      map.store(kind, matched.text());
      rest = matched.rest;
    } else {
      // Five year digits can be read, but `resolve_date_fields` refuses values above 9999, so
      // "12345" fails there and "02024" gives 2024.
      auto read = read_field_digits(rest, digits, kind == TemporalFieldKind::kYear ? 5 : 2);
      if (const InputIssue* issue = issue_of(read)) return *issue;
      const FieldDigits& field = std::get<FieldDigits>(read);
      map.store(kind, field.text());
      rest = field.rest;
    }
    if (auto issue = match_separator(parts.literals[i + 1], rest)) return *issue;
  }
  // Checked after the last literal, so text the pattern itself ends with is not mistaken for extra
  // input.
  if (!rest.empty()) return invalid("trailing_temporal_input");
  return map;
}

// Reads an input holding one number and nothing else; even a space before or after the digits is
// "foreign_or_invalid_digit".
std::variant<FieldDigits, InputIssue> read_digit_segment(std::string_view segment, const LocaleDigits& digits,
                                                         uint32_t max) {
  if (has_bidi_control(segment)) return invalid("bidi_control");
  const Unmarked unmarked(segment);
  auto read = read_field_digits(unmarked.view(), digits, max);
  if (issue_of(read) != nullptr) return read;
  FieldDigits& field = std::get<FieldDigits>(read);
  if (!field.rest.empty()) return invalid("foreign_or_invalid_digit");
  field.rest = {};  // never a view of the stripped copy
  return read;
}

// Reads year, month and day in that order whatever the locale's order is, and reports the first
// issue. Whether the day exists in the month is left to `resolve_date_fields`.
TemporalReading check_date_segments(std::string_view year, std::string_view month, std::string_view day,
                                    const TemporalParts& parts, const LocaleDigits& digits) {
  TemporalFieldMap map;
  auto read_year = read_digit_segment(year, digits, 5);
  if (const InputIssue* issue = issue_of(read_year)) return *issue;
  map.store(TemporalFieldKind::kYear, std::get<FieldDigits>(read_year).text());

  // Digits are tried first even where the pattern writes month names, so "3" is accepted there
  // too.
  auto read_month = read_digit_segment(month, digits, 2);
  if (const InputIssue* issue = issue_of(read_month)) {
    if (parts.numeric_month) return *issue;
    // The failed digit read may have been refused for this very reason, and `match_month_name`
    // does not look for controls itself. From here the name's issue replaces the digits' one: an
    // empty month is "missing_month_name".
    if (has_bidi_control(month)) return invalid("bidi_control");
    const Unmarked unmarked(month);
    auto name = match_month_name(parts.month_names, unmarked.view());
    if (const InputIssue* name_issue = issue_of(name)) return *name_issue;
    const MatchedName& matched = std::get<MatchedName>(name);
    if (!matched.rest.empty()) return invalid("trailing_month_input");
    map.store(TemporalFieldKind::kMonth, matched.text());
  } else {
    map.store(TemporalFieldKind::kMonth, std::get<FieldDigits>(read_month).text());
  }

  auto read_day = read_digit_segment(day, digits, 2);
  if (const InputIssue* issue = issue_of(read_day)) return *issue;
  map.store(TemporalFieldKind::kDay, std::get<FieldDigits>(read_day).text());
  return map;
}

// `parts` decides which of the optional inputs are needed. A needed one that is null is
// incomplete, and one the pattern lacks may be null or empty but must not hold text.
TemporalReading check_time_segments(std::string_view hour, std::string_view minute,
                                    std::optional<std::string_view> second,
                                    std::optional<std::string_view> day_period, const TemporalParts& parts,
                                    const LocaleDigits& digits) {
  TemporalFieldMap map;
  const std::pair<std::string_view, TemporalFieldKind> numbers[] = {{hour, TemporalFieldKind::kHour},
                                                                    {minute, TemporalFieldKind::kMinute}};
  for (const auto& [segment, kind] : numbers) {
    auto read = read_digit_segment(segment, digits, 2);
    if (const InputIssue* issue = issue_of(read)) return *issue;
    map.store(kind, std::get<FieldDigits>(read).text());
  }

  if (parts.has(TemporalFieldKind::kSecond)) {
    if (!second) return incomplete("missing_second");
    // A second that is given but empty also ends as incomplete, with the code "missing_date_field"
    // from `read_field_digits`.
    auto read = read_digit_segment(*second, digits, 2);
    if (const InputIssue* issue = issue_of(read)) return *issue;
    map.store(TemporalFieldKind::kSecond, std::get<FieldDigits>(read).text());
  } else if (second && !second->empty()) {
    return invalid("unexpected_second");
  }

  if (parts.has(TemporalFieldKind::kDayPeriod)) {
    if (!day_period) return incomplete("missing_day_period");
    if (has_bidi_control(*day_period)) return invalid("bidi_control");
    const Unmarked unmarked(*day_period);
    auto name = match_day_period(parts.day_periods, unmarked.view());
    if (const InputIssue* issue = issue_of(name)) return *issue;
    const MatchedName& matched = std::get<MatchedName>(name);
    if (!matched.rest.empty()) return invalid("trailing_day_period_input");
    map.store(TemporalFieldKind::kDayPeriod, matched.text());
  } else if (day_period && !day_period->empty()) {
    return invalid("unexpected_day_period");
  }
  return map;
}

std::optional<IsoDate> GregorianDateCalendar::to_iso(int32_t year, uint32_t month, uint32_t day) const {
  // The leap rule must see the shifted year: with an offset of 543, 29 February 2567 becomes 2024
  // and is accepted, though 2567 itself is no leap year.
  const int32_t iso_year = year - year_offset_;
  // The month test has to stand before `month_length`, which would read outside its table
  // otherwise.
  if (month < 1 || month > 12 || day < 1 || day > month_length(iso_year, month)) return std::nullopt;
  return IsoDate{iso_year, month, day};
}

Resolved<IsoDate> resolve_date_fields(const TemporalFieldMap& map, std::optional<int32_t> two_digit_year_start,
                                      const DateCalendar& calendar) {
  using R = Resolved<IsoDate>;
  const auto year_text = map.get(TemporalFieldKind::kYear);
  if (!year_text) return R{ParseState::kIncomplete, {}, "missing_temporal_field"};
  int32_t year = 0;
  // The number of digits typed decides, not the value: "24" is a short year, "0024" is year 24,
  // and "4" or "024" is still incomplete.
  if (year_text->size() == 2) {
    if (!two_digit_year_start) return R{ParseState::kIncomplete, {}, "year_requires_four_digits"};
    const int64_t start = *two_digit_year_start;
    const int64_t yy = ascii_value(*year_text);
    // Picks the one year in the hundred from `start` that ends in the typed digits. From 1950,
    // "50" gives 1950 and "49" gives 1950 + 99 = 2049. Adding 100 before the second remainder
    // keeps negative differences, and negative starts, in 0 to 99.
    const int64_t start_mod = ((start % 100) + 100) % 100;
    year = static_cast<int32_t>(start + (((yy - start_mod) % 100) + 100) % 100);
  } else if (year_text->size() < 4) {
    return R{ParseState::kIncomplete, {}, "year_requires_four_digits"};
  } else {
    year = static_cast<int32_t>(ascii_value(*year_text));  // at most five digits
  }

  const auto month_text = map.get(TemporalFieldKind::kMonth);
  if (!month_text) return R{ParseState::kIncomplete, {}, "missing_temporal_field"};
  const uint32_t month = ascii_value(*month_text);
  if (month > 255) return R{ParseState::kInvalid, {}, "date_field_out_of_range"};
  const auto day_text = map.get(TemporalFieldKind::kDay);
  if (!day_text) return R{ParseState::kIncomplete, {}, "missing_temporal_field"};
  const uint32_t day = ascii_value(*day_text);
  if (day > 255) return R{ParseState::kInvalid, {}, "date_field_out_of_range"};

  // This bounds the year as typed in the calendar; the ISO year is checked again below.
  if (year < -9999 || year > 9999) return R{ParseState::kInvalid, {}, "invalid_date"};
  // Capping the month at 99 does not make it valid for `GregorianDateCalendar`, which refuses
  // anything above 12.
  const std::optional<IsoDate> iso = calendar.to_iso(year, std::min<uint32_t>(month, 99), day);
  if (!iso) return R{ParseState::kInvalid, {}, "invalid_date"};
  // The calendar's offset can move an accepted year out of range: with 543, year 0500 becomes -43.
  if (iso->year < 1 || iso->year > 9999) return R{ParseState::kInvalid, {}, "date_out_of_range"};
  return R{ParseState::kValid, *iso, {}};
}

Resolved<TimeOfDay> resolve_time_fields(const TemporalFieldMap& map) {
  using R = Resolved<TimeOfDay>;
  uint32_t values[2] = {};
  // The order matters: `values[0]` is read as the hour and `values[1]` as the minute below.
  const TemporalFieldKind required[] = {TemporalFieldKind::kHour, TemporalFieldKind::kMinute};
  for (size_t i = 0; i < 2; ++i) {
    const auto text = map.get(required[i]);
    if (!text) return R{ParseState::kIncomplete, {}, "missing_temporal_field"};
    values[i] = ascii_value(*text);
    if (values[i] > 255) return R{ParseState::kInvalid, {}, "time_field_out_of_range"};
  }
  uint32_t hour = values[0];
  const uint32_t minute = values[1];
  // A pattern without seconds leaves the field out, and the time then means the full minute.
  uint32_t second = 0;
  if (const auto text = map.get(TemporalFieldKind::kSecond)) {
    second = ascii_value(*text);
    if (second > 255) return R{ParseState::kInvalid, {}, "time_field_out_of_range"};
  }
  if (const auto period = map.get(TemporalFieldKind::kDayPeriod)) {
    if (hour < 1 || hour > 12) return R{ParseState::kInvalid, {}, "hour_out_of_range"};
    // Turns 12 into 0 before the afternoon is added, so 12 am is 0, 12 pm is 12 and 1 pm is 13.
    // The range test before it has to see the typed hour, since 0 is no hour on this clock.
    hour %= 12;
    if (*period == "pm") hour += 12;
  } else if (hour > 23) {
    return R{ParseState::kInvalid, {}, "time_field_out_of_range"};
  }
  // A leap second written as 60 is refused as well.
  if (minute > 59 || second > 59) return R{ParseState::kInvalid, {}, "time_field_out_of_range"};
  return R{ParseState::kValid, TimeOfDay{hour, minute, second}, {}};
}

void write_parse_state(vesk::json::ObjectWriter& object, ParseState state) {
  vesk::json::write_string(object.key("state"), parse_state_text(state));
}

// Writes the member in either case, with null for no code, so readers of the JSON find "error" in
// each result.
void write_error_field(vesk::json::ObjectWriter& object, std::optional<std::string_view> code) {
  std::string& out = object.key("error");
  if (code) {
    vesk::json::write_string(out, *code);
  } else {
    vesk::json::write_null(out);
  }
}

namespace {

void write_date_members(vesk::json::ObjectWriter& value, const IsoDate& date) {
  vesk::json::write_i64(value.key("year"), date.year);
  vesk::json::write_u64(value.key("month"), date.month);
  vesk::json::write_u64(value.key("day"), date.day);
}

void write_time_members(vesk::json::ObjectWriter& value, const TimeOfDay& time) {
  vesk::json::write_u64(value.key("hour"), time.hour);
  vesk::json::write_u64(value.key("minute"), time.minute);
  vesk::json::write_u64(value.key("second"), time.second);
  // Input has no field finer than seconds, so this is constant.
  write_json_u32_field(value, "nanosecond", 0);
}

// {"state":…,"value":<members or null>,"error":…}
template <class WriteMembers>
std::string write_result(ParseState state, bool has_value, std::optional<std::string_view> code,
                         WriteMembers write_members) {
  std::string out;
  out.reserve(112);
  vesk::json::ObjectWriter object(out);
  object.begin();
  write_parse_state(object, state);
  std::string& value_out = object.key("value");
  // `write_members` runs only with a value, which is what lets the callers dereference their
  // optional inside it. The inner object must be closed before the outer one goes on to "error".
  if (has_value) {
    vesk::json::ObjectWriter value(value_out);
    value.begin();
    write_members(value);
    value.end();
  } else {
    vesk::json::write_null(value_out);
  }
  write_error_field(object, code);
  object.end();
  return out;
}

}  // namespace

std::string write_date_result(ParseState state, const std::optional<IsoDate>& date,
                              std::optional<std::string_view> code) {
  return write_result(state, date.has_value(), code,
                      [&](vesk::json::ObjectWriter& value) { write_date_members(value, *date); });
}

std::string write_time_result(ParseState state, const std::optional<TimeOfDay>& time,
                              std::optional<std::string_view> code) {
  return write_result(state, time.has_value(), code,
                      [&](vesk::json::ObjectWriter& value) { write_time_members(value, *time); });
}

// The date decides for both: without one the value is null and `time` is dropped, so `time` needs
// no optional of its own.
std::string write_datetime_result(ParseState state, const std::optional<IsoDate>& date, const TimeOfDay& time,
                                  std::optional<std::string_view> code) {
  return write_result(state, date.has_value(), code, [&](vesk::json::ObjectWriter& value) {
    write_date_members(value, *date);
    write_time_members(value, time);
  });
}

// Converts a count of days since 1970-01-01 into a Gregorian date by counting years from 1 March,
// which puts the leap day at the end of the year. Day 0 gives era 4, year 369 of that era and day
// 306 of the year, which comes out as 1 January 1970.
IsoDate civil_from_days(int64_t days) {
  const int64_t z = days + 719468;
  // Rounds down for negative days, where plain division would round towards zero; `day_of_era`
  // thus stays in 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 does not run ahead near the end
  // of a year.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March have 153 days in a repeating pattern of 31 and 30, so this finds the
  // month without a table, with 0 for March and 11 for February.
  const int64_t mp = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<uint32_t>(day_of_year - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next calendar
  // year.
  return IsoDate{static_cast<int32_t>(year_of_era + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

}  // namespace tolvo::i18n
