/*
 * Turns the EXIF date, fraction and offset texts into one count of milliseconds since the Unix
 * epoch. capture_ms joins the three parsers: the date and time must parse, while a fraction or
 * offset that does not parse counts as zero. Each parser checks length and separators before it
 * reads digits at fixed positions, and reports bad input as nullopt. The code keeps no state, so
 * calls may come in any order.
 */
#include "codecs/exif_date_time.hpp"

#include <algorithm>
#include <array>

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The number written by `count` digits at `at` of `text`; none when one of them is not a digit.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  // No bounds are checked here: the caller must ensure that `at + count` lies within `text`.
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must already be 1 to 12, since it indexes the table directly.
  return month == 2 && is_leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil).
std::int64_t days_from_civil(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  const int y = month <= 2 ? year - 1 : year;
  // Division truncates toward zero, so the 399 makes a negative year round down to its 400-year
  // era.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  // Days since 1 March, from 0: 1 May gives (153 * 2 + 2) / 5 + 0 = 61, the days of March and
  // April.
  const int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146097 days. For 1970-01-01, 4 * 146097 + 135080 - 719468 gives 0.
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

} // namespace

std::optional<std::string> exif_text(std::string_view stored) {
  // Without a NUL, find gives npos and substr keeps the whole value.
  std::string_view text = stored.substr(0, stored.find('\0'));
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<std::int64_t> exif_date_time_ms(std::string_view text) {
  // "YYYY:MM:DD HH:MM:SS"
  if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  const auto hour = digits_at(text, 11, 2);
  const auto minute = digits_at(text, 14, 2);
  const auto second = digits_at(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) {
    return std::nullopt;
  }
  // The month is tested before days_in_month uses it, and `||` stops at the first failure.
  // 2023:02:29 is refused, 2024:02:29 passes, and so does no second of 60.
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
      *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return days_from_civil(*year, *month, *day) * kMsPerDay + *hour * kMsPerHour +
         *minute * kMsPerMinute + *second * kMsPerSecond;
}

std::optional<std::int64_t> exif_sub_second_ms(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
    return std::nullopt;
  }
  // Exactly three digits are taken, with zeros for missing ones: "5" grows 5, 50, 500. Later
  // digits are dropped, not rounded.
  std::int64_t ms = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    ms = ms * 10 + (i < text.size() ? text[i] - '0' : 0);
  }
  return ms;
}

std::optional<std::int64_t> exif_offset_ms(std::string_view text) {
  // "+HH:MM" or "-HH:MM"
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') {
    return std::nullopt;
  }
  const auto hours = digits_at(text, 1, 2);
  const auto minutes = digits_at(text, 4, 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) {
    return std::nullopt;
  }
  const std::int64_t ms = *hours * kMsPerHour + *minutes * kMsPerMinute;
  // The sign covers hours and minutes together: "-05:30" gives -19,800,000.
  return text[0] == '-' ? -ms : ms;
}

std::optional<std::int64_t> capture_ms(const ExifCaptureTexts &texts, std::int64_t now_ms) {
  if (!texts.date_time) {
    return std::nullopt;
  }
  auto ms = exif_date_time_ms(*texts.date_time);
  if (!ms) {
    return std::nullopt;
  }
  if (texts.sub_seconds) {
    *ms += exif_sub_second_ms(*texts.sub_seconds).value_or(0);
  }
  if (texts.offset) {
    *ms -= exif_offset_ms(*texts.offset).value_or(0);
  }
  // Compared only after the offset is taken off, so both sides are in UTC.
  if (*ms > now_ms + kCaptureFutureSlackMs) {
    return std::nullopt;
  }
  return ms;
}
