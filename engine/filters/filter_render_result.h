// The result of a filter renderer: pixels and the document rectangle they cover.
#pragma once

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

struct FilterRenderResult {
  PixelBuffer pixels;
  // Document-space position; its width and height are the buffer's.
  Rect bounds;
};

}  // namespace kestro
