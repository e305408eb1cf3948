// Byte-level EngineData scanning routines shared by the text-layer importers: numbers after
// keys, bracket ranges, dictionaries, strings and colours.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/rgb_color.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro::psd {

inline std::string_view byte_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Space, TAB, LF, VT, FF and CR.
bool is_engine_space(char c);

// A number read as strtod reads at most 48 bytes from `at`: its value (possibly not finite)
// and the offset after it; nothing when no byte was consumed.
std::optional<std::pair<double, std::size_t>> read_engine_number(std::string_view text,
                                                                 std::size_t at);
// The number after the first occurrence of `key` (after white space only), finite; an
// empty key reads from the start. Later occurrences are not tried.
std::optional<double> first_engine_number_after(std::string_view text, std::string_view key);
// The first finite number after an occurrence of `key` as a whole word (not followed by a
// letter, digit, "-" or "_"), skipping white space, "[" and "("; occurrences that give no
// number are passed over.
std::optional<double> engine_number_after_key(std::string_view text, std::string_view key);
// "true" or "false" after the first occurrence of the key; the fallback otherwise.
bool engine_bool_after_key(std::string_view text, std::string_view key, bool fallback);
// The finite numbers of the text in order; white space and commas separate, other bytes
// that start no number are stepped over.
std::vector<double> parse_engine_number_array(std::string_view text);

// The inside of the first `open`...`close` pair after the key, as offsets (after the
// opening bracket, at the closing one): nested pairs balance, a backslash makes the next
// byte inert, and string bodies in parentheses are skipped whole.
std::optional<std::pair<std::size_t, std::size_t>> balanced_range_after(std::string_view text,
                                                                        std::string_view key,
                                                                        char open, char close);
// The outermost "<<" ... ">>" dictionaries in order (string bodies skipped); one that never
// closes ends the list.
std::vector<std::string_view> engine_dictionary_ranges(std::string_view text);
// The end of the string body that starts after the "(" at `open` (the offset of its closing
// ")"), honouring backslashes and nested parentheses; the text's size when unterminated.
std::size_t engine_string_body_end(std::string_view text, std::size_t open);
// The bytes between a string's parentheses as text: escapes resolved, and UTF-16 (after
// FE FF or FF FE) converted to UTF-8.
std::string decode_engine_string(std::string_view body);

// The body of the layer text's string (the first "/Text (...)" whose text is not empty once
// line breaks are normalised and trailing ones removed), as offsets after "(" and at ")";
// `decoded` receives that text.
std::optional<std::pair<std::size_t, std::size_t>> engine_data_text_body(std::string_view text,
                                                                         std::string* decoded);

// A colour from an EngineData colour array (the first value, alpha, ignored): type 0 gray,
// 1 RGB (fractions or 0..255), 2 CMYK inks.
std::optional<RgbColor> rgb_color_from_engine_values(int type, const std::vector<double>& values,
                                                     const CmykColorConverter& converter);
// The first usable "/FillColor" dictionary of the text. `whole_word_type` reads its "/Type"
// as engine_number_after_key does, else as first_engine_number_after does.
std::optional<RgbColor> engine_fill_color(std::string_view text, const CmykColorConverter& converter,
                                          bool whole_word_type);

}  // namespace kestro::psd
