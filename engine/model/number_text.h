// Numbers in the engine's text forms: written as "%.17g" writes them in the "C" locale and
// read back exactly, whatever locale the host process has set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/export.h"

namespace kestro KESTRO_API {

// Appends the 17-significant-digit general form ("0.10000000000000001", "10", "-3e+20").
void append_number_text(std::string& out, double value);
std::string number_text(double value);

// Skips spaces, tabs, line feeds, vertical tabs, form feeds and carriage returns from
// `pos`, then reads one number in decimal or exponent form with an optional sign. On
// success returns it and moves `pos` past it; otherwise returns nothing and leaves `pos`.
// A number out of the double range reads as nothing.
std::optional<double> read_number_text(std::string_view text, std::size_t& pos);

// Reads one number as the C library's strtod does in the "C" locale, whatever locale the
// process has: the same whitespace, then an optional "+" or "-", then a decimal or exponent
// form, a "0x" hexadecimal form, "inf", "infinity" or "nan" (any case). A value past the
// double range reads as an infinity, one too small for it as 0, both with their sign.
// Without a number returns nothing and leaves `pos`.
std::optional<double> read_c_number_text(std::string_view text, std::size_t& pos);

// Skips the same whitespace, then reads an optional sign and decimal digits as strtol does
// in base 10; values past the 64-bit range saturate at its limits. Without a digit returns
// nothing and leaves `pos`.
std::optional<std::int64_t> read_integer_text(std::string_view text, std::size_t& pos);

// Appends the decimal form of an integer ("-5", "65535").
void append_integer_text(std::string& out, std::int64_t value);

}  // namespace kestro
