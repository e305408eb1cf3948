// UTF-16 conversions, Unicode and Pascal strings, and block keys.
#include "psd/codec/psd_strings.h"

#include <algorithm>

#include "psd/codec/sections.h"

namespace kestro::psd {

// Converts text between UTF-8 and its stored forms: counted big-endian UTF-16, length-byte strings
// with padding, and 4-byte keys. A Unicode string is written by converting to units first, because
// their count goes ahead of them. On reading, that count is checked against the bytes left before
// this decoder runs. No state is kept between calls; the reader or writer passed in carries the
// position, and each call leaves it just past the field.
std::string read_utf16_units_as_utf8(BigEndianReader& reader, std::uint64_t count) {
  std::string out;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint16_t unit = reader.read_u16();
    if (unit == 0) {
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const std::uint16_t low = reader.read_u16();
      // The second unit is part of `count` too; without this step the loop would read one unit too
      // many.
      ++i;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each surrogate carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        append_utf8(out, 0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
      } else {
        out.push_back('?');
      }
      continue;
    }
    append_utf8(out, unit);
  }
  return out;
}

std::vector<std::uint16_t> utf8_to_utf16(std::string_view utf8) {
  std::vector<std::uint16_t> units;
  // Enough for any input, since no sequence yields more units than it has bytes.
  units.reserve(utf8.size());
  const std::size_t size = utf8.size();
  const auto byte = [&utf8](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = byte(i);
    // Bytes after the lead. Each branch tests this before it reads further, so a sequence cut off
    // by the end of the text falls through to '?'.
    const std::size_t left = size - i - 1;
    if (lead < 0x80) {
      units.push_back(lead);
      i += 1;
    } else if (lead >= 0xC0 && lead <= 0xDF && left >= 1) {
      // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      units.push_back(static_cast<std::uint16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F)));
      i += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && left >= 2) {
      units.push_back(static_cast<std::uint16_t>(((lead & 0x0F) << 12) |
                                                 ((byte(i + 1) & 0x3F) << 6) |
                                                 (byte(i + 2) & 0x3F)));
      i += 3;
    } else if (lead >= 0xF0 && lead <= 0xF7 && left >= 3) {
      const std::uint32_t cp = (std::uint32_t{lead & 0x07u} << 18) |
                               (std::uint32_t{byte(i + 1) & 0x3Fu} << 12) |
                               (std::uint32_t{byte(i + 2) & 0x3Fu} << 6) | (byte(i + 3) & 0x3Fu);
      if (cp > 0xFFFF) {
        // For 0x1F600 the offset 0xF600 >> 10 is 0x3D, giving D83D. The low half can use `cp`
        // directly, as subtracting 0x10000 leaves the bottom 10 bits alone: 0x200 gives DE00.
        units.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        units.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
      } else {
        units.push_back(static_cast<std::uint16_t>(cp));
      }
      i += 4;
    } else {
      units.push_back('?');
      i += 1;
    }
  }
  return units;
}

// Unicode string payload:
//   0  4        u32 count of UTF-16 units
//   4  2*count  the units, big-endian; trailing bytes ignored
std::vector<std::uint8_t> unicode_string_payload(std::string_view utf8) {
  const std::vector<std::uint16_t> units = utf8_to_utf16(utf8);
  BigEndianWriter writer;
  writer.write_u32(checked_u32(units.size(), "unicode string length"));
  for (const std::uint16_t unit : units) {
    writer.write_u16(unit);
  }
  return std::move(writer.bytes());
}

std::optional<std::string> read_unicode_string_payload(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  const std::uint32_t count = reader.read_u32();
  // Widened before doubling: in 32 bits a count of 0x80000000 would wrap to 0 and pass.
  if (std::uint64_t{count} * 2 > reader.remaining()) {
    return std::nullopt;
  }
  std::string text = read_utf16_units_as_utf8(reader, count);
  if (text.empty()) {
    return std::nullopt;
  }
  return text;
}

// Pascal string: u8 length n, n bytes, zero padding to a multiple of the alignment.
std::string read_pascal_string(BigEndianReader& reader, std::size_t alignment) {
  const std::size_t length = reader.read_u8();
  const std::span<const std::uint8_t> text = reader.read_span(length);
  // An alignment of 0 would otherwise divide by zero; 1 means no padding.
  const std::size_t step = std::max<std::size_t>(alignment, 1);
  const std::size_t used = 1 + length;
  // The length byte counts towards the alignment: 5 characters at alignment 4 use 6 bytes and skip
  // 2. The outer remainder makes the padding 0, not a whole step, when the field already fits, as
  // with 3 characters.
  reader.skip((step - used % step) % step);
  return {text.begin(), text.end()};
}

void write_pascal_string(BigEndianWriter& writer, const std::string& text, std::size_t alignment) {
  // The length field is a single byte, so 255 is the most it can state.
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  writer.write_u8(static_cast<std::uint8_t>(length));
  writer.write_bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), length));
  const std::size_t step = std::max<std::size_t>(alignment, 1);
  // Same sum as in read_pascal_string; the two must stay in step or later fields are read from the
  // wrong place.
  for (std::size_t pad = (step - (1 + length) % step) % step; pad > 0; --pad) {
    writer.write_u8(0);
  }
}

std::optional<std::array<char, 4>> block_key_from_string(std::string_view text) {
  if (text.size() != 4) {
    return std::nullopt;
  }
  return std::array<char, 4>{text[0], text[1], text[2], text[3]};
}

}  // namespace kestro::psd
