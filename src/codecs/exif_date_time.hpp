#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The moment a photo was taken, as EXIF states it: DateTimeOriginal ("YYYY:MM:DD HH:MM:SS"),
// its fraction of a second (SubSecTimeOriginal) and its offset from UTC (OffsetTimeOriginal,
// "+02:00"). The texts come from untrusted files, so each is parsed strictly.

// The three texts as the file holds them (cut at their first NUL, trailing blanks removed);
// none for a tag the file does not hold or holds empty.
struct ExifCaptureTexts {
  std::optional<std::string> date_time;
  std::optional<std::string> sub_seconds;
  std::optional<std::string> offset;

  bool operator==(const ExifCaptureTexts &) const = default;
};

// An EXIF ASCII value as a text: the bytes before the first NUL, without trailing spaces; none
// when nothing is left.
std::optional<std::string> exif_text(std::string_view stored);

// Milliseconds since the Unix epoch of "YYYY:MM:DD HH:MM:SS" read as UTC; none unless the text
// is exactly that, with a real calendar date (years 1 to 9999) and a time of day within range.
std::optional<std::int64_t> exif_date_time_ms(std::string_view text);

// The milliseconds a SubSecTimeOriginal stands for: its digits are a decimal fraction ("5" is
// 500, "05" is 50, "123456" is 123); none for an empty text or one holding anything but digits.
std::optional<std::int64_t> exif_sub_second_ms(std::string_view text);

// The offset from UTC an OffsetTimeOriginal states ("+02:00", "-05:30"), in milliseconds; none
// unless the text is a sign, two-digit hours up to 23 and two-digit minutes up to 59.
std::optional<std::int64_t> exif_offset_ms(std::string_view text);

// One day in milliseconds: how far ahead of now a capture time may lie (a camera whose clock
// runs in a time zone east of here) before it is taken for a wrong clock.
inline constexpr std::int64_t kCaptureFutureSlackMs = 24LL * 60 * 60 * 1000;

// The capture time in milliseconds since the Unix epoch: the date and time, plus the fraction
// of a second, minus the offset (a time without one is read as UTC). None when the date and
// time is missing or malformed, or lies more than kCaptureFutureSlackMs after `now_ms`. A
// malformed fraction or offset is left out rather than spoiling a sound date and time.
std::optional<std::int64_t> capture_ms(const ExifCaptureTexts &texts, std::int64_t now_ms);
