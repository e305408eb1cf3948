// Fuzz entry for vector mask blocks: the first four bytes give the document's width and
// height, the rest is a "vmsk" payload. Whatever reads must write back to a payload that
// reads to the same path again, and must rasterise within a small window.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "psd/vector_blocks/vector_mask_block.h"
#include "vector/path_coverage.h"
#include "vector/stroke_outline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro;
  if (size < 4) return 0;
  const int width = (data[0] << 8 | data[1]) % 4096;
  const int height = (data[2] << 8 | data[3]) % 4096;
  const std::span<const std::uint8_t> payload(data + 4, size - 4);
  const std::optional<psd::ParsedVectorMaskBlock> first = psd::parse_vector_mask_block(payload, width, height);
  if (!first) return 0;
  try {
    const auto rewrite = [&](const psd::ParsedVectorMaskBlock& block) {
      return psd::vector_mask_block_payload(block.path, block.disabled, block.invert,
                                            block.not_linked, width, height);
    };
    const auto second = psd::parse_vector_mask_block(rewrite(*first), width, height);
    if (!second) std::abort();
    const auto third = psd::parse_vector_mask_block(rewrite(*second), width, height);
    if (!third || !(third->path == second->path)) std::abort();
    const VectorRasterOptions window{{-8, -8, 72, 72}};
    (void)rasterize_vector_path(first->path, window);
    VectorStroke stroke;
    stroke.width = 3;
    stroke.dash_pattern = {1, 0.5};
    (void)rasterize_vector_stroke(first->path, stroke, window);
  } catch (const std::length_error&) {
    // Paths the records cannot hold or that need too many edges to draw.
  }
  return 0;
}
