// The time texts of the records: the UTC stamp against a calendar counted day by day, and the
// duration's microseconds.
#include "text/stamps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string stamp(long long seconds, unsigned micros) {
  char text[64];
  return std::string(text, put_utc_stamp(text, seconds, micros));
}

std::string micros(unsigned long long nanos) {
  char text[64];
  return std::string(text, put_micros(text, nanos));
}

TEST(Stamps, UtcInstants) {
  const struct {
    long long seconds;
    unsigned micros;
    const char *text;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00.000000Z"},
      {-1, 999999, "1969-12-31T23:59:59.999999Z"},
      {951782400, 5, "2000-02-29T00:00:00.000005Z"},     // a leap day of a 400-year century
      {4107456000, 120, "2100-02-28T00:00:00.000120Z"},  // 2100 has none
      {4107542400, 0, "2100-03-01T00:00:00.000000Z"},
      {1798133515, 123456, "2026-12-24T17:31:55.123456Z"},
      {2147483648LL, 0, "2038-01-19T03:14:08.000000Z"},  // past the 32-bit seconds
      {253402300799LL, 0, "9999-12-31T23:59:59.000000Z"},
      {253402300800LL, 0, "10000-01-01T00:00:00.000000Z"},
      {-62167219200LL, 0, "0000-01-01T00:00:00.000000Z"},
  };
  for (const auto &c : cases) EXPECT_EQ(stamp(c.seconds, c.micros), c.text) << c.seconds;
}

// Every day from year 1 to year 4000, against the Gregorian rules applied one day at a time.
TEST(Stamps, EveryDayOfFourMillennia) {
  auto leap = [](long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  const unsigned kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long long days = -719162;  // 0001-01-01
  int wrong = 0;
  for (long long y = 1; y <= 4000; ++y)
    for (unsigned m = 1; m <= 12; ++m) {
      const unsigned last = kMonthDays[m - 1] + (m == 2 && leap(y));
      for (unsigned d = 1; d <= last; ++d, ++days) {
        const CivilDate c = civil_from_days(days);
        if ((c.year != y || c.month != m || c.day != d) && ++wrong <= 5)
          ADD_FAILURE() << "day " << days << ": " << c.year << "-" << c.month << "-" << c.day
                        << ", expected " << y << "-" << m << "-" << d;
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(days, 741808);  // 4001-01-01: every day was counted
}

TEST(Stamps, DurationInMicroseconds) {
  const struct {
    unsigned long long nanos;
    const char *text;
  } cases[] = {
      {0, "0.000 us"},
      {7, "0.007 us"},
      {999, "0.999 us"},
      {1000, "1.000 us"},
      {12345, "12.345 us"},
      {20000070, "20000.070 us"},
      {~0ULL, "18446744073709551.615 us"},
  };
  for (const auto &c : cases) EXPECT_EQ(micros(c.nanos), c.text);
}

// The writer the option lines share: every digit count, and not a byte past the digits.
TEST(Stamps, DecimalsInPlace) {
  const unsigned long long cases[] = {
      0,    9, 10, 99, 100, 4711, 999999, 1000000, 9999999999999999999ULL, 10000000000000000000ULL,
      ~0ULL};
  for (unsigned long long v : cases) {
    char text[32];
    memset(text, '#', sizeof text);
    char *end = dec_at(text, v);
    EXPECT_EQ(std::string(text, static_cast<size_t>(end - text)), std::to_string(v));
    EXPECT_EQ(*end, '#') << v;
  }
}

}  // namespace
