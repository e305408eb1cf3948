// SmartFilterStack: the smart filters of a placed layer and the filter mask they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/blend_mode.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// Parameters of each supported filter kind; percentages are 0..100-style percent values.
struct SmartFilterGaussianBlur {
  double radius = 0.0;

  friend bool operator==(const SmartFilterGaussianBlur&, const SmartFilterGaussianBlur&) = default;
};
struct SmartFilterHighPass {
  double radius = 0.0;

  friend bool operator==(const SmartFilterHighPass&, const SmartFilterHighPass&) = default;
};
struct SmartFilterMedian {
  double radius = 0.0;

  friend bool operator==(const SmartFilterMedian&, const SmartFilterMedian&) = default;
};
struct SmartFilterDustAndScratches {
  std::int32_t radius = 0;
  std::int32_t threshold = 0;

  friend bool operator==(const SmartFilterDustAndScratches&,
                         const SmartFilterDustAndScratches&) = default;
};
struct SmartFilterSurfaceBlur {
  double radius = 0.0;
  std::int32_t threshold = 0;

  friend bool operator==(const SmartFilterSurfaceBlur&, const SmartFilterSurfaceBlur&) = default;
};
struct SmartFilterUnsharpMask {
  double amount = 0.0;  // percent
  double radius = 0.0;
  std::int32_t threshold = 0;

  friend bool operator==(const SmartFilterUnsharpMask&, const SmartFilterUnsharpMask&) = default;
};
struct SmartFilterMotionBlur {
  std::int32_t angle = 0;     // degrees
  std::int32_t distance = 0;  // pixels

  friend bool operator==(const SmartFilterMotionBlur&, const SmartFilterMotionBlur&) = default;
};
struct SmartFilterPlasticWrap {
  std::int32_t highlights = 0;
  std::int32_t detail = 0;
  std::int32_t smoothness = 0;

  friend bool operator==(const SmartFilterPlasticWrap&, const SmartFilterPlasticWrap&) = default;
};
struct SmartFilterMosaic {
  std::int32_t cell_size = 0;

  friend bool operator==(const SmartFilterMosaic&, const SmartFilterMosaic&) = default;
};
struct SmartFilterEmboss {
  std::int32_t angle = 0;
  std::int32_t height = 0;
  std::int32_t amount = 0;

  friend bool operator==(const SmartFilterEmboss&, const SmartFilterEmboss&) = default;
};
struct SmartFilterBoxBlur {
  double radius = 0.0;

  friend bool operator==(const SmartFilterBoxBlur&, const SmartFilterBoxBlur&) = default;
};
struct SmartFilterRadialBlur {
  std::int32_t amount = 0;
  std::int32_t quality = 0;  // 0 draft, 1 good, 2 best

  friend bool operator==(const SmartFilterRadialBlur&, const SmartFilterRadialBlur&) = default;
};
struct SmartFilterAddNoise {
  double amount = 0.0;  // percent
  bool gaussian = false;
  bool monochromatic = false;
  std::int32_t seed = 0;

  friend bool operator==(const SmartFilterAddNoise&, const SmartFilterAddNoise&) = default;
};

// The alternative's index is the entry's kind (0: no settings).
using SmartFilterSettings =
    std::variant<std::monostate, SmartFilterGaussianBlur, SmartFilterHighPass, SmartFilterMedian,
                 SmartFilterDustAndScratches, SmartFilterSurfaceBlur, SmartFilterUnsharpMask,
                 SmartFilterMotionBlur, SmartFilterPlasticWrap, SmartFilterMosaic,
                 SmartFilterEmboss, SmartFilterBoxBlur, SmartFilterRadialBlur, SmartFilterAddNoise>;

struct SmartFilterEntry {
  // 1 Gaussian Blur, 2 High Pass, 3 Median, 4 Dust & Scratches, 5 Surface Blur, 6 Unsharp
  // Mask, 7 Motion Blur, 8 Plastic Wrap, 9 Mosaic, 10 Emboss, 11 Box Blur, 12 Radial Blur,
  // 13 Add Noise; 0 for a filter the engine cannot render or express.
  std::int32_t kind = 0;
  std::string name;
  std::string filter_class;
  std::uint32_t filter_id = 0;
  bool enabled = true;
  bool has_options = true;
  double opacity = 1.0;  // 0..1
  BlendMode blend_mode = BlendMode::normal;
  RgbColor foreground{0, 0, 0};
  RgbColor background{255, 255, 255};
  SmartFilterSettings settings;
  // The position, in the filter list of the placed-layer block read from the file, of the
  // item this entry was read from; none for an entry made in memory. Saving patches that
  // item, so settings the engine does not model survive edits, reordering and removals.
  std::optional<std::size_t> source_item;

  friend bool operator==(const SmartFilterEntry&, const SmartFilterEntry&) = default;
};

// Held by a layer as a shared immutable value. With the mask enabled, a pixel's mask value
// is the `mask` byte inside `mask_bounds` and, outside, 255 with `mask_extend_with_white`
// or `mask_outside_value` without; a disabled mask counts as 255 everywhere.
struct SmartFilterStack {
  bool enabled = true;
  bool valid_at_position = true;
  std::vector<SmartFilterEntry> entries;  // in the order they apply
  Rect mask_bounds;
  PixelBuffer mask;  // gray8 of the bounds' size
  std::uint8_t mask_outside_value = 255;
  bool mask_enabled = true;
  bool mask_linked = true;
  bool mask_extend_with_white = true;
  // The stack holds something the renderer cannot reproduce.
  bool unsupported = false;
};

}  // namespace KESTRO_API
