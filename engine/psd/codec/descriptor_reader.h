// Reading action descriptors from PSD bytes.
#pragma once

#include <array>
#include <string>

#include "model/export.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor.h"

namespace kestro KESTRO_API {
namespace psd {

// Every function advances the reader past what it consumed and raises std::runtime_error
// on bad input: "PSD descriptor string is truncated", "Invalid PSD descriptor item count"
// (a count needing more bytes than remain, or more values than one descriptor read may
// hold), "Unsupported PSD descriptor value type: " + code, "Unsupported PSD reference
// form: " + form, "PSD descriptor nesting is too deep" (a 65th nested value) and
// "Unexpected end of PSD data". On failure nothing is returned and the reader stays where
// the fault was, so callers parse through a nested reader over the block's bytes.

// u32 unit count, then big-endian UTF-16 units; NUL units vanish.
std::string read_descriptor_unicode_string(BigEndianReader& reader);
// u32 length L, then L bytes; L = 0 means a 4-character id follows. long_form = L != 0.
std::string read_descriptor_id(BigEndianReader& reader, bool& long_form);
std::string read_descriptor_id(BigEndianReader& reader);
// The payload of a value whose 4-character type code has been read already.
DescriptorValue read_descriptor_value(BigEndianReader& reader, const std::array<char, 4>& type);
// Class name, class id, u32 item count, then the items (key, type code, value).
DescriptorObject read_descriptor(BigEndianReader& reader);

// Values one descriptor read (the outermost read_descriptor or read_descriptor_value call on
// a thread) may hold, nested ones and list elements included; bounds the memory a small
// hostile payload can claim.
inline constexpr std::size_t kMaxDescriptorValues = 262'144;

}  // namespace psd
}  // namespace kestro
