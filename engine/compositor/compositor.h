// Compositor: the entry of the compositor, which flattens a document's layer tree into
// one RGB8 image and its coverage plane.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Stateless; owns no thread outside a call.
class Compositor {
 public:
  // An rgb8 buffer of the document's size, composited from the whole layer tree in
  // straight (not premultiplied) colour; a pixel nothing covers is 0, 0, 0. When
  // `coverage` is not null it is replaced by width x height bytes, row-major, each the
  // composite's alpha x 255 rounded. The rows are rendered in bands straight into the
  // result; documents of at least 4,000,000 pixels are shared out band by band between the
  // calling thread and up to 15 idle workers of the engine's pool (hardware_worker_threads, at
  // most 16 threads and at least 128 rows each) unless KESTRO_RENDER_SINGLE_THREADED is set;
  // the result does not depend on the threads. Throws std::invalid_argument "The starter
  // compositor currently supports RGB/RGBA 8-bit layers only" for a layer whose pixels are not
  // 8-bit with at least three channels (the failure of the topmost failing band), and what
  // allocation throws; every band has finished when it returns or throws. The document must
  // not change during the call.
  PixelBuffer flatten_rgb8(const Document& document, std::vector<std::uint8_t>* coverage) const;

  // The same composite as rgba8 rows (colour, then the coverage byte as alpha) written into
  // `out`, width x height x 4 bytes that need not be cleared; the same threads and failures
  // as flatten_rgb8.
  void flatten_rgba8_into(const Document& document, std::uint8_t* out) const;
};

namespace render_detail {

// flatten_rgb8 with `available_workers` in place of hardware_worker_threads(); the same
// caps by rows and by 16 apply.
PixelBuffer flatten_rgb8_with_workers(const Document& document, std::vector<std::uint8_t>* coverage,
                                      int available_workers);
void flatten_rgba8_into_with_workers(const Document& document, std::uint8_t* out,
                                     int available_workers);

}  // namespace render_detail

}  // namespace KESTRO_API
