// Fuzz entry for packing kept image-data rows: the first bytes choose raw or PackBits rows,
// the width, the rows of a plane and the first row; the rest are the stored rows, cut into
// rows of the width (raw) or of lengths taken from the bytes themselves (PackBits). Rows
// that pack unpack to exactly their stored bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "psd/detail/image_data_packing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro::psd;
  if (size < 5) return 0;
  SectionRowLayout layout;
  layout.packbits = (data[0] & 1) != 0;
  layout.width = 1 + (std::size_t(data[1]) << 2 | (data[0] >> 6));
  layout.plane_rows = data[2] % 64;
  const std::uint64_t first = data[3];
  const std::span<const std::uint8_t> stored(data + 4, size - 4);
  std::vector<std::uint32_t> lengths;
  std::size_t at = 0;
  std::size_t used = 0;
  // Empty PackBits rows are allowed, as many as there are bytes.
  while (used < stored.size() && lengths.size() <= stored.size()) {
    std::size_t length = layout.width;
    if (layout.packbits) length = stored[at++ % stored.size()] % 97;
    if (length > stored.size() - used) {
      if (!layout.packbits) break;
      length = stored.size() - used;
    }
    lengths.push_back(std::uint32_t(length));
    used += length;
  }
  const std::span<const std::uint8_t> rows = stored.first(used);
  const std::vector<std::uint8_t> packed = pack_section_rows(rows, lengths, first, layout);
  if (packed.empty()) return 0;
  if (packed.size() >= rows.size()) std::abort();
  std::vector<std::uint8_t> out(rows.size());
  if (!unpack_section_rows(packed, lengths, first, layout, out)) std::abort();
  if (!std::equal(out.begin(), out.end(), rows.begin())) std::abort();
  return 0;
}
