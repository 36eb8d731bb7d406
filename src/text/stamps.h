// Times as the records show them: a wall-clock instant in UTC, ISO 8601 with microseconds,
// and a duration in microseconds with three decimals. Both write forward from p and return the
// end; neither takes a lock or reads the time zone, so they cost the same on every thread.
#pragma once

#include <stdint.h>
#include <string.h>

#include "text/digits.h"

constexpr size_t kUtcStampLen = 27;  // "2026-12-24T17:41:55.123456Z"

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian calendar, negative
// days before 1970), in eras of 400 years so that every leap rule falls out of the division.
struct CivilDate {
  long long year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};
constexpr CivilDate civil_from_days(long long days) {
  const long long z = days + 719468;  // days from 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);                // [0, 146096]
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const unsigned mp = (5 * doy + 2) / 153;                                     // March is 0
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<long long>(yoe) + era * 400 + (month <= 2), month, day};
}

inline char *two_digits(char *p, unsigned v) {
  memcpy(p, kDecimalPairs + 2 * v, 2);
  return p + 2;
}

// seconds and microseconds since the epoch; micros in [0, 999999].
inline char *put_utc_stamp(char *p, long long seconds, unsigned micros) {
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) rest += 86400, --days;
  const CivilDate d = civil_from_days(days);
  if (d.year >= 0 && d.year <= 9999) {
    p = two_digits(p, static_cast<unsigned>(d.year / 100));
    p = two_digits(p, static_cast<unsigned>(d.year % 100));
  } else {  // outside four digits the year takes the room it needs
    char digits[kDigitsRoom];
    const char *s = signed_before(digits + sizeof digits, d.year);
    const size_t n = static_cast<size_t>(digits + sizeof digits - s);
    memcpy(p, s, n);
    p += n;
  }
  *p++ = '-';
  p = two_digits(p, d.month);
  *p++ = '-';
  p = two_digits(p, d.day);
  *p++ = 'T';
  const unsigned secs = static_cast<unsigned>(rest);
  p = two_digits(p, secs / 3600);
  *p++ = ':';
  p = two_digits(p, secs / 60 % 60);
  *p++ = ':';
  p = two_digits(p, secs % 60);
  *p++ = '.';
  p = two_digits(p, micros / 10000);
  p = two_digits(p, micros / 100 % 100);
  p = two_digits(p, micros % 100);
  *p++ = 'Z';
  return p;
}

// "12.345 us" for 12345 nanoseconds.
inline char *put_micros(char *p, unsigned long long nanos) {
  p = dec_at(p, nanos / 1000);
  const unsigned frac = static_cast<unsigned>(nanos % 1000);
  *p++ = '.';
  *p++ = static_cast<char>('0' + frac / 100);
  p = two_digits(p, frac % 100);
  memcpy(p, " us", 3);
  return p + 3;
}
