// UnknownPsdBlock: a PSD tagged block kept verbatim so that it can be written back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

struct UnknownPsdBlock {
  std::string key;                    // four characters, for example "lyid"
  std::vector<std::uint8_t> payload;  // without key, length field and padding
  bool long_length = false;           // the length field was 8 bytes wide in the file
  // Position among the tagged blocks of its record or section in the file; -1 for a block
  // made in memory.
  std::int64_t ordinal = -1;

  friend bool operator==(const UnknownPsdBlock&, const UnknownPsdBlock&) = default;
};

}  // namespace kestro
