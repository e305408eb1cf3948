// Conversion of Grayscale and CMYK planes and colours to RGB, through the file's ICC profile
// when it has one and with a basic formula when not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "color/icc_transforms.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {
namespace psd {

// The colour transforms of the document being read (not owned; each null when the file has
// no usable profile of that kind). Built once per read and passed by const reference.
struct CmykColorConverter {
  const CmykToRgbTransform* cmyk = nullptr;
  const GrayToRgbTransform* gray = nullptr;
  // The colours are linear light, as a 32-bit document stores those of its shape fills and
  // strokes: RGB and gray values are encoded with the sRGB transfer curve, like the
  // document's pixels, and gradients between them are interpolated in linear light.
  bool linear_light = false;
  // The document's layers blend in linear light: a 32-bit file, or an 8-bit one that says so, as
  // this engine writes a 32-bit document. A fill gradient of the linear method is read as the
  // classic method over linear light, which this engine writes with the linear method.
  bool linear_light_gradients = false;
};

// The transforms a read of the document built from its embedded profile, built again for
// writing, so that colours kept from the file compare as they were read: a CMYK document
// (colour mode name "CMYK") through its CMYK profile, a grayscale one ("Grayscale") through
// its gray profile; none for other modes or without a usable profile (resource 1039).
struct DocumentColorTransforms {
  std::optional<CmykToRgbTransform> cmyk;
  std::optional<GrayToRgbTransform> gray;

  CmykColorConverter converter() const;
};
DocumentColorTransforms document_color_transforms(std::span<const std::uint8_t> image_resources,
                                                  std::string_view color_mode_name);

// Writes the first three bytes of each of `pixels` pixels of an 8-bit target with at least
// three channels: a 256-entry table through the transform, or the gray value copied to R,
// G and B without one. Raises std::invalid_argument "PSD colour conversion target is too
// small" when the target does not hold that many such pixels.
void convert_gray_plane_to_rgb(PixelBuffer& target, const std::uint8_t* gray, std::size_t pixels,
                               const GrayToRgbTransform* transform);

// Stored (inverted, 255 = no ink) CMYK planes to the first three bytes of each target
// pixel: through the transform in batches of 65,536 pixels, or without one R = C x K / 255
// (likewise G, B). Images of 4,194,304 pixels or more are split into as many chunks as
// there are workers, converted by the calling thread and idle workers of the engine's pool;
// the first failure in chunk order reaches the caller after all chunks ended. Raises
// std::invalid_argument like the gray conversion.
void convert_cmyk_planes_to_rgb(PixelBuffer& target, const std::uint8_t* c, const std::uint8_t* m,
                                const std::uint8_t* y, const std::uint8_t* k, std::size_t pixels,
                                const CmykToRgbTransform* transform);
// The same with an explicit worker count (values below 2 convert on the calling thread).
void convert_cmyk_planes_to_rgb_with_workers(PixelBuffer& target, const std::uint8_t* c,
                                             const std::uint8_t* m, const std::uint8_t* y,
                                             const std::uint8_t* k, std::size_t pixels,
                                             const CmykToRgbTransform* transform, int workers);

// Ink fractions (clamped to 0..1) to RGB without a profile: 255 x (1 - ink) x (1 - k),
// rounded half away from zero.
RgbColor rgb_from_cmyk_ink_fractions(double c, double m, double y, double k);

}  // namespace psd
}  // namespace kestro
