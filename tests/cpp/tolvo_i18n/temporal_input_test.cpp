// Typed temporal input: the parts of the reading that the Python tests cannot
// reach with real locale data (tables made here, the calendar arithmetic
// against ICU's calendars, the day-number inverse).
#include "tolvo_i18n/format/temporal_input.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>

#include <memory>

#include "tolvo_i18n/format/date_time_format.h"
#include "tolvo_i18n/format/temporal_inspection.h"

namespace tolvo::i18n {
namespace {

// Checks how typed dates and times are read, either as one text laid out like a pattern or as
// separate segments, using patterns and month tables built by hand. The tests run from literal and
// month-name matching, through day numbers and calendar conversion, to two-digit years and the
// graded JSON results. Two builders supply the patterns: one gives only the parts of a date, the
// other a whole inspection with digits and a calendar.
const LocaleDigits kAscii = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'};

// Literals surround the fields, so there is one more of them than kinds: the text before the
// month, the two separators, and the text after the year. With numeric_month false the month is
// looked up in the given table.
TemporalParts month_day_year(MonthNameTable months) {
  TemporalParts parts;
  parts.kinds = {TemporalFieldKind::kMonth, TemporalFieldKind::kDay, TemporalFieldKind::kYear};
  parts.literals = {"", " ", ", ", ""};
  parts.numeric_month = false;
  parts.month_names = std::move(months);
  return parts;
}

TEST(MonthNames, TextOfTwoMonthsIsAmbiguousAndTheLongestNameWins) {
  // "Ju" is a full entry for both June and July, not merely a prefix of their names. "Jul 4" also
  // begins with "Ju", so it reads as month 7 only because the longer entry is preferred.
  const TemporalParts parts = month_day_year({{"Ju", {6, 7}}, {"Jul", {7}}, {"Jun", {6}}, {"May", {5}}});
  const auto ambiguous = scan_temporal_text("Ju 4, 2024", parts, kAscii);
  EXPECT_EQ(std::get<InputIssue>(ambiguous), (InputIssue{"ambiguous_month_name", IssueGrade::kAmbiguous}));
  EXPECT_EQ(state_of(std::get<InputIssue>(ambiguous).grade), ParseState::kAmbiguous);
  const auto july = scan_temporal_text("Jul 4, 2024", parts, kAscii);
  EXPECT_EQ(std::get<TemporalFieldMap>(july).get(TemporalFieldKind::kMonth), "7");
  // Segments are passed as year, month, day whatever the pattern's order, and must report the same
  // ambiguity as the joined text.
  const auto segments = check_date_segments("2024", "Ju", "4", parts, kAscii);
  EXPECT_EQ(std::get<InputIssue>(segments).code, "ambiguous_month_name");
  EXPECT_EQ(write_date_result(ParseState::kAmbiguous, std::nullopt, "ambiguous_month_name"),
            R"({"state":"ambiguous","value":null,"error":"ambiguous_month_name"})");
}

TEST(TypedPrefix, SpacesMatchEachOtherAndEverythingElseBytewise) {
  struct Case {
    std::string_view expected;
    std::string_view rest;
    PrefixMatch::Kind kind;
    size_t consumed;  // not read for a mismatch
  };
  // The consumed count is in bytes of the typed text, not of the expected literal. A plain space
  // takes 1 byte, U+202F takes 3 and the Cyrillic letter 2, so the first row consumes 1 + 2 + 1 =
  // 4 and the second 3 + 2 + 1 = 6. A text ending inside a character is cut short rather than
  // mismatched, as more typing could still complete it.
  const Case cases[] = {
      {"\u202fг.", " г.x", PrefixMatch::kFull, 4},
      {" г.", "\u202fг.", PrefixMatch::kFull, 6},
      {"\u00a0", "\u202f", PrefixMatch::kFull, 3},
      {"\u202fг.", "\xe2\x80", PrefixMatch::kCutShort, 2},  // half of U+202F typed
      {"\u202fг.", " \xd0", PrefixMatch::kCutShort, 2},
      {"\u202fг.", "", PrefixMatch::kCutShort, 0},
      {", ", ",", PrefixMatch::kCutShort, 1},
      {", ", "\t", PrefixMatch::kMismatch, 0},
      {" ", "\t", PrefixMatch::kMismatch, 0},
      {"г.", "Г.", PrefixMatch::kMismatch, 0},
  };
  for (const Case& c : cases) {
    const PrefixMatch match = match_typed_prefix(c.expected, c.rest);
    EXPECT_EQ(match.kind, c.kind) << c.expected << " | " << c.rest;
    if (c.kind != PrefixMatch::kMismatch) {
      EXPECT_EQ(match.consumed, c.consumed) << c.expected << " | " << c.rest;
    }
  }
}

TEST(CivilFromDays, InvertsDaysFromCivil) {
  // A step of 7 days keeps the run to about a million round trips over the whole year range while
  // still landing on varied days of the month.
  for (int64_t day = days_from_civil(-9999, 1, 1); day <= days_from_civil(9999, 12, 31); day += 7) {
    const IsoDate date = civil_from_days(day);
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), day);
  }
  EXPECT_EQ(civil_from_days(0), (IsoDate{1970, 1, 1}));
  EXPECT_EQ(civil_from_days(-1), (IsoDate{1969, 12, 31}));
}

// Our arithmetic for the Gregorian and Buddhist calendars gives what ICU's
// calendar (not lenient, proleptic) gives, refusals included.
TEST(DateCalendar, GregorianArithmeticAgreesWithIcu) {
  for (const char* locale : {"en", "th@calendar=buddhist"}) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, while getGMT returns a shared
    // constant, hence the clone.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale(locale), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // ICU changes from Julian to Gregorian rules in 1582 by default. Moving the change to the
    // earliest date makes it proleptic; without this, early dates would differ from our
    // arithmetic.
    dynamic_cast<icu::GregorianCalendar&>(*calendar).setGregorianChange(U_DATE_MIN, status);
    const auto ours = date_calendar(*calendar);
    const auto icu = icu_date_calendar(*calendar);
    // Makes sure our own arithmetic was chosen; if date_calendar had returned the ICU-backed kind,
    // the loop below would compare ICU with itself.
    ASSERT_NE(dynamic_cast<const GregorianDateCalendar*>(ours.get()), nullptr);
    // The conditional as a whole is the step: 97 years outside the middle range, 1 inside it.
    // Starting at -9999, the long steps first pass 1500 at 1544, so each year from 1544 to 2600 is
    // visited, which takes in modern years in both numberings (1987 is Buddhist 2530).
    for (int32_t year = -9999; year <= 9999; year += year > 1500 && year < 2600 ? 1 : 97) {
      // Months 0, 13 and 14 and days 0 and 32 do not exist, and days 29 to 31 exist only in some
      // months, so refusals are compared as well as dates.
      for (uint32_t month = 0; month <= 14; ++month) {
        for (uint32_t day : {0u, 1u, 15u, 28u, 29u, 30u, 31u, 32u}) {
          ASSERT_EQ(ours->to_iso(year, month, day), icu->to_iso(year, month, day))
              << locale << " " << year << "-" << month << "-" << day;
        }
      }
    }
    const int32_t offset = std::string_view(locale) == "en" ? 0 : 543;
    EXPECT_EQ(ours->to_iso(1987 + offset, 11, 23), (IsoDate{1987, 11, 23}));
  }
}

TEST(ResolveDateFields, TwoDigitYearsFollowTheStart) {
  const GregorianDateCalendar gregorian;
  auto year_of = [&](std::string_view yy, int32_t start) {
    TemporalFieldMap map;
    map.store(TemporalFieldKind::kYear, yy);
    map.store(TemporalFieldKind::kMonth, "1");
    map.store(TemporalFieldKind::kDay, "1");
    return resolve_date_fields(map, start, gregorian).value.year;
  };
  // The start is the first year of a 100-year window, and the result is the one year in it with
  // the typed last two digits. From 1950 the window ends at 2049, so "50" gives the start itself
  // and "49" the last year; from 1 it ends at 100, which is where "00" falls.
  EXPECT_EQ(year_of("87", 1950), 1987);
  EXPECT_EQ(year_of("49", 1950), 2049);
  EXPECT_EQ(year_of("50", 1950), 1950);
  EXPECT_EQ(year_of("87", 1990), 2087);
  EXPECT_EQ(year_of("00", 1), 100);
  EXPECT_EQ(year_of("99", 9900), 9999);
  TemporalFieldMap no_year;
  EXPECT_EQ(resolve_date_fields(no_year, 1950, gregorian).code, "missing_temporal_field");
}

// A pattern that shows the hour and day period but no minutes: "1 PM".
TemporalInspection hour_only_inspection(std::vector<TemporalFieldKind> date_kinds = {}) {
  FormattedSample sample;
  std::vector<SamplePart> parts;
  if (!date_kinds.empty()) {
    sample.text = "11/23/87, ";
    parts = {{0, 2, "datetime", "month"}, {3, 5, "datetime", "day"}, {6, 8, "datetime", "year"}};
  }
  // Taken before the time is appended, so it is the offset of the hour: 0 without a date, 10 after
  // "11/23/87, ". Part ranges exclude their end, which puts the hour at 10 to 11 and the day
  // period at 12 to 14.
  const auto base = static_cast<uint32_t>(sample.text.size());
  sample.text += "1 PM";
  parts.push_back({base, base + 1, "datetime", "hour"});
  parts.push_back({base + 2, base + 4, "datetime", "dayPeriod"});
  sample.parts = parts;
  TemporalInspection inspection;
  inspection.digits = kAscii;
  inspection.parts = *inspect_temporal_parts(sample, kAscii, "t");
  // Must follow the assignment of parts, which would overwrite these names.
  inspection.parts.day_periods = {{"AM", false}, {"PM", true}};
  inspection.calendar = std::make_unique<GregorianDateCalendar>();
  return inspection;
}

TEST(TimeGrading, PatternWithoutMinutesRefusesTextAndReadsSegments) {
  const TemporalInspection time = hour_only_inspection();
  // The joined text has no place for minutes, so the profile itself is refused with an error
  // instead of the input being graded as invalid.
  auto text = grade_time_text(time, "t", "1 PM");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().code, "I18N_TIME_INPUT_UNSUPPORTED");
  EXPECT_EQ(text.error().message, R"(time profile "t" did not resolve hour and minute fields)");
  // Segments bring their own minute and so do not depend on the pattern showing one. Hour 1 with
  // "PM" becomes 13, and the absent second becomes 0.
  EXPECT_EQ(grade_time_segments(time, "1", "05", std::nullopt, "PM"),
            R"({"state":"valid","value":{"hour":13,"minute":5,"second":0,"nanosecond":0},"error":null})");

  const TemporalInspection datetime = hour_only_inspection({TemporalFieldKind::kYear});
  const DateTimeProfile profile{FormatLength::kShort, TimeZoneNameStyle::kNone, DateTimeInputProfile{{}, 1950}};
  auto joined = grade_datetime_text(datetime, profile, "dt", "11/23/87, 1 PM");
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().code, "I18N_TEMPORAL_INPUT_UNSUPPORTED");
  EXPECT_EQ(joined.error().message, R"(temporal profile "dt" did not resolve the required fields)");
  EXPECT_EQ(grade_datetime_segments(datetime, profile, "87", "11", "23", "1", "05", std::nullopt, "PM"),
            R"({"state":"valid","value":{"year":1987,"month":11,"day":23,"hour":13,"minute":5,"second":0,)"
            R"("nanosecond":0},"error":null})");
}

TEST(DateTimeGrading, AmbiguousMonthNameMakesAnAmbiguousResult) {
  TemporalInspection inspection;
  inspection.digits = kAscii;
  inspection.parts.kinds = {TemporalFieldKind::kMonth, TemporalFieldKind::kDay, TemporalFieldKind::kYear,
                            TemporalFieldKind::kHour, TemporalFieldKind::kMinute};
  // Six literals surround five fields. There is no day period, so the hour is typed on the 24-hour
  // clock, as 13 below.
  inspection.parts.literals = {"", " ", ", ", " ", ":", ""};
  inspection.parts.numeric_month = false;
  inspection.parts.month_names = {{"Ju", {6, 7}}, {"Jul", {7}}};
  inspection.calendar = std::make_unique<GregorianDateCalendar>();
  const DateTimeProfile profile{FormatLength::kMedium, TimeZoneNameStyle::kNone, DateTimeInputProfile{}};
  // Ambiguity is a graded outcome, so the call succeeds and returns JSON with a null value, unlike
  // the refused profiles above.
  EXPECT_EQ(grade_datetime_text(inspection, profile, "dt", "Ju 4, 2024 13:05"),
            R"({"state":"ambiguous","value":null,"error":"ambiguous_month_name"})");
  EXPECT_EQ(grade_datetime_text(inspection, profile, "dt", "Jul 4, 2024 13:05"),
            R"({"state":"valid","value":{"year":2024,"month":7,"day":4,"hour":13,"minute":5,"second":0,)"
            R"("nanosecond":0},"error":null})");
}

}  // namespace
}  // namespace tolvo::i18n
