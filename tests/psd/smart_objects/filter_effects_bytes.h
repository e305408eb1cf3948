// Building filter-effects record bodies and block payloads in tests.
#pragma once

#include "psd/test_bytes.h"

namespace kestro::psd::test {

inline Bytes rect_bytes(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
  return concat({u32be(std::uint32_t(top)), u32be(std::uint32_t(left)), u32be(std::uint32_t(bottom)),
                 u32be(std::uint32_t(right))});
}

// A record body with an empty 2 x 1 channel block (N channels + 2 empty entries) and an
// optional mask section.
inline Bytes record_body(std::string_view id, std::uint32_t version = 1, std::uint32_t depth = 8,
                         std::uint32_t channels = 3, Bytes mask_section = {}) {
  Bytes data = concat({rect_bytes(0, 0, 1, 2), u32be(depth), u32be(channels)});
  for (std::uint32_t i = 0; i < channels + 2; ++i) {
    data = concat({data, u32be(0)});
  }
  return concat({Bytes{std::uint8_t(id.size())}, bytes_of(id), u32be(version), u64be(data.size()), data,
                 mask_section});
}

// A raw 2 x 1 mask section.
inline Bytes raw_mask_section(std::uint8_t a, std::uint8_t b) {
  const Bytes data = concat({u16be(0), Bytes{a, b}});
  return concat({Bytes{1}, rect_bytes(0, 0, 1, 2), u64be(data.size()), data});
}

// Version, then per body a u64 length, the body and zero padding to 4.
inline Bytes block_payload(std::initializer_list<Bytes> bodies, std::uint32_t version = 1) {
  Bytes out = u32be(version);
  for (const Bytes& body : bodies) {
    out = concat({out, u64be(body.size()), body});
    while (out.size() % 4 != 0) {
      out.push_back(0);
    }
  }
  return out;
}

}  // namespace kestro::psd::test
