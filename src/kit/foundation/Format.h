#pragma once
// Locale-independent number texts in the forms the system prints, and the
// lenient parses the platform's text-to-number messages perform. Nothing here
// depends on the process locale: a decimal point is always ".".

#include <cstdint>
#include <string>
#include <initializer_list>
#include <string_view>

namespace kit::fmt {

// "%f": six decimals.                       1.5 -> "1.500000"
std::string f(double value);
// "%.Nf": N decimals.                       fixed(1.23456789, 6) -> "1.234568"
std::string fixed(double value, int decimals);
// "%3.6f": at least 3 wide, six decimals (so the same as "%.6f" for any
// coordinate with a sign or two integer digits, padded with blanks otherwise).
std::string f3_6(double value);
// "%zd" / "%ld" / "%d".
std::string integer(std::int64_t value);
// The shortest text that reads back as the same double ("%@" of a number:
// 151.2086 -> "151.2086", 40.0 -> "40").
std::string number(double value);

// The platform's floatValue / doubleValue / integerValue of a text: skips
// leading white space, reads the longest leading decimal number (sign,
// digits, point, exponent), and answers 0 when there is none.
// parseFloat rounds to single precision, as coordinate readers do.
float parseFloat(std::string_view text);
double parseDouble(std::string_view text);
std::int64_t parseInteger(std::string_view text);

// Replaces the printf-style conversions of a pattern in order with the given
// texts ("%@", "%f", "%d", "%zd", "%ld", "%s" all take the next argument as it
// stands; "%%" is a percent sign). Used for the log lines the system quotes.
std::string format(std::string_view pattern, std::initializer_list<std::string> args);

}  // namespace kit::fmt
