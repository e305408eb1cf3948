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
  // composite's alpha x 255 rounded. Documents of at least 4,000,000 pixels are cut into
  // horizontal strips rendered on up to 16 tasks (hardware_worker_threads, at least 128
  // rows each) unless KESTRO_RENDER_SINGLE_THREADED is set; the result does not depend on
  // the strips. Throws std::invalid_argument "The starter compositor currently supports
  // RGB/RGBA 8-bit layers only" for a layer whose pixels are not 8-bit with at least three
  // channels, and what allocation or thread creation throws; every task has finished when
  // it returns or throws. The document must not change during the call.
  PixelBuffer flatten_rgb8(const Document& document, std::vector<std::uint8_t>* coverage) const;
};

namespace render_detail {

// flatten_rgb8 with `available_workers` in place of hardware_worker_threads(); the same
// caps by rows and by 16 apply.
PixelBuffer flatten_rgb8_with_workers(const Document& document, std::vector<std::uint8_t>* coverage,
                                      int available_workers);

}  // namespace render_detail

}  // namespace KESTRO_API
