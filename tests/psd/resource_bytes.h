// Building image-resource blocks and sections in tests.
#pragma once

#include "psd/test_bytes.h"

namespace kestro::psd::test {

// One block: signature, id, Pascal name (padded to even), size, payload, pad byte.
inline Bytes resource_block(std::uint16_t id, const Bytes& payload, std::string_view name = "",
                            std::string_view signature = "8BIM") {
  Bytes out = concat({bytes_of(signature), u16be(id), Bytes{std::uint8_t(name.size())}, bytes_of(name)});
  if ((1 + name.size()) % 2 != 0) {
    out.push_back(0);
  }
  out = concat({out, u32be(std::uint32_t(payload.size())), payload});
  if (payload.size() % 2 != 0) {
    out.push_back(0);
  }
  return out;
}

}  // namespace kestro::psd::test
