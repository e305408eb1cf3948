// Fuzz entry for EngineData: any text parses or gives nothing, and what parses in the bare
// form writes back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "psd/codec/engine_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro::psd;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto bare = parse_engine_data(bytes, true)) {
    if (serialize_engine_data_bytes(*bare, true) != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {
      std::abort();
    }
    for (const EngineDictEntry& entry : bare->entries) {
      entry.value.number();
      entry.value.integer();
      entry.value.string_utf8();
    }
  }
  if (const auto bracketed = parse_engine_data(bytes, false)) {
    const auto text = serialize_engine_data(*bracketed, false);
    if (!parse_engine_data(text, false)) {
      std::abort();
    }
  }
  return 0;
}
