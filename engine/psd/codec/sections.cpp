// Section lengths, tagged-block framing and the range checks applied before narrowing.
#include "psd/codec/sections.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kestro::psd {

namespace {

// Frames data with length fields and guards the sizes on both sides. A length read is compared
// with what the reader has left before it is used to skip or copy, and one written as 32 bits is
// checked before narrowing. Either failure raises std::runtime_error carrying the caller's `what`.
// For tagged blocks, the signature and the width of the length field are chosen together, so they
// always match.
[[noreturn]] void fail_length(const char* what) {
  throw std::runtime_error(std::string("Invalid PSD ") + what + " length");
}

[[noreturn]] void fail_too_large(const char* what) {
  throw std::runtime_error(std::string("PSD field is too large: ") + what);
}

// Photoshop's PSB files give these keys 8-byte lengths whatever the signature says ("lnk2"
// and "Lr16" come with "8BIM"). "lnkE" (external linked files), "pths", "extn", "extd" and
// "artd" are long too: psd-tools reads them so, and a PSB with a 4-byte length for them does
// not open there.
constexpr std::array<std::string_view, 19> kLongLengthKeys = {
    "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2",
    "lnkE", "FEid", "FXid", "PxSD", "cinf", "pths", "extn", "extd", "artd"};

// A view of the key's own storage, valid only while the key lives; write_signature uses it at
// once.
std::span<const std::uint8_t> as_bytes(const std::array<char, 4>& key) {
  return {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()};
}

}  // namespace

std::uint32_t read_section_length(BigEndianReader& reader, const char* what) {
  const std::uint32_t length = reader.read_u32();
  // `remaining` is taken after the field itself was read: with 10 bytes left, a length of 10
  // passes and 11 raises.
  if (length > reader.remaining()) {
    fail_length(what);
  }
  return length;
}

std::uint64_t read_section_length_u64(BigEndianReader& reader, const char* what) {
  const std::uint64_t length = reader.read_u64();
  if (length > reader.remaining()) {
    fail_length(what);
  }
  return length;
}

void skip_length_block(BigEndianReader& reader, const char* what) {
  // The length is read and checked as the argument, so the reader already stands behind the field
  // when the skip begins.
  reader.skip(read_section_length(reader, what));
}

std::vector<std::uint8_t> read_length_block(BigEndianReader& reader, const char* what) {
  return reader.read_bytes(read_section_length(reader, what));
}

void write_length_prefixed_block(BigEndianWriter& writer, const std::vector<std::uint8_t>& bytes) {
  writer.write_u32(checked_u32(bytes.size(), "section length"));
  writer.write_bytes(bytes);
}

void write_signature(BigEndianWriter& writer, const std::array<char, 4>& signature) {
  writer.write_bytes(as_bytes(signature));
}

// Compares whole keys, case included; a text of another length simply does not match.
bool tagged_block_length_is_u64(std::string_view key) {
  return std::find(kLongLengthKeys.begin(), kLongLengthKeys.end(), key) != kLongLengthKeys.end();
}

void write_additional_layer_block(BigEndianWriter& writer, const std::array<char, 4>& key,
                                  std::span<const std::uint8_t> payload, bool psb,
                                  bool read_with_long_length, bool pad_to_even) {
  // Without `psb` the other two conditions do not count: "Layr" gets "8B64" and 8 bytes of length
  // in a PSB, but "8BIM" and 4 bytes in a PSD, even if it was read with a long length.
  const bool long_length =
      psb && (read_with_long_length || tagged_block_length_is_u64(key_string(key)));
  write_signature(writer, long_length ? std::array<char, 4>{'8', 'B', '6', '4'}
                                      : std::array<char, 4>{'8', 'B', 'I', 'M'});
  write_signature(writer, key);
  const std::size_t pad = (pad_to_even && payload.size() % 2 != 0) ? 1 : 0;
  // Padding is added before the range check, so a padded payload of 0xFFFFFFFF bytes, now
  // 0x100000000, is refused in the 4-byte form.
  const std::size_t length = payload.size() + pad;
  if (long_length) {
    writer.write_u64(length);
  } else {
    writer.write_u32(checked_u32(length, "additional layer block length"));
  }
  writer.write_bytes(payload);
  if (pad != 0) {
    writer.write_u8(0);
  }
}

std::uint32_t checked_u32(std::size_t value, const char* what) {
  // Tested at full width, because the cast would silently keep the low 32 bits and turn
  // 0x100000005 into 5.
  if (value > 0xFFFFFFFFULL) {
    fail_too_large(what);
  }
  return static_cast<std::uint32_t>(value);
}

std::uint16_t checked_u16(std::size_t value, const char* what) {
  // 65,535 is the largest value let through; the cast alone would turn 65,536 into 0.
  if (value > 0xFFFF) {
    fail_too_large(what);
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace kestro::psd
