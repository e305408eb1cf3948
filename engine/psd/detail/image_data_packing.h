// Holding the rows of a kept image-data section in less memory than their stored form, and
// giving back exactly the stored bytes.
//
// A photograph's composite is stored raw or as PackBits, which hardly shrinks it. Each of
// its samples is replaced by its difference from a prediction made of the samples decoded
// before it (the one to its left and three of the row above), PackBits packet headers
// mapped so that common ones are small, and the differences are Rice coded (psd/detail/residual_codes.h):
// about half the stored bytes for a photograph, an eighth for flat artwork. Restoring inverts the same steps, so any bytes
// whatever, damaged rows included, come back as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestro::psd {

// How a run of section rows is stored.
struct SectionRowLayout {
  bool packbits = false;        // PackBits packets; otherwise raw samples
  std::size_t width = 0;        // samples a row decodes to
  std::uint64_t plane_rows = 0; // rows of one plane: a plane's first row has no row above it
};

// Packs the rows `first` .. `first + lengths.size() - 1` of the section, whose stored
// lengths are `lengths` and whose bytes, one after the other, are `stored`. Empty when the
// packed form would not be smaller than the stored bytes.
std::vector<std::uint8_t> pack_section_rows(std::span<const std::uint8_t> stored,
                                            std::span<const std::uint32_t> lengths,
                                            std::uint64_t first, const SectionRowLayout& layout);

// Writes the stored bytes of the rows a pack_section_rows call packed into `out`, which
// holds the sum of `lengths` bytes. False when `packed` is not such a packing.
bool unpack_section_rows(std::span<const std::uint8_t> packed,
                         std::span<const std::uint32_t> lengths, std::uint64_t first,
                         const SectionRowLayout& layout, std::span<std::uint8_t> out);

}  // namespace kestro::psd
