// Fuzz entry for channel plane decoding and PackBits: the first bytes choose compression,
// size, depth and format; any input decodes or raises the decoders' own errors, and PackBits
// rows that decode strictly also decode tolerantly to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "psd/codec/channel_data.h"
#include "psd/codec/packbits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro::psd;
  if (size < 6) {
    return 0;
  }
  const std::uint16_t compression = data[0] % 5;
  const int width = (data[1] << 4 | (data[2] >> 4)) % 2048;
  const int height = ((data[2] & 0x0F) << 8 | data[3]) % 2048;
  const std::uint16_t depths[] = {8, 16, 32, 8};
  const std::uint16_t depth = depths[data[4] & 3];
  const bool psb = (data[4] & 4) != 0;
  const bool colour = (data[4] & 8) != 0;
  const std::span<const std::uint8_t> stored(data + 5, size - 5);
  try {
    BigEndianReader reader(stored);
    ChannelDecodeInfo info{depth, colour, stored.size() / 2};
    std::size_t damaged = 0;
    const std::vector<std::uint8_t> plane =
        read_channel_data(reader, compression, width, height, psb, info, &damaged);
    if (plane.size() != std::size_t(width) * std::size_t(height)) {
      std::abort();
    }
  } catch (const std::runtime_error&) {
  }
  const std::size_t row = data[5];
  try {
    std::size_t consumed = 0;
    const std::vector<std::uint8_t> strict = decode_packbits(stored, row, &consumed);
    bool row_damaged = true;
    if (decode_packbits_scanline(stored.first(consumed), row, &row_damaged) != strict || row_damaged) {
      std::abort();
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
