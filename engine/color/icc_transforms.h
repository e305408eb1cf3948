// Converters from CMYK, gray and CIE Lab to sRGB with 8 bits per channel, on Little CMS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// The Little CMS state of a converter to sRGB (defined in the .cpp), and the handle through
// which a converter owns it.
struct IccToSrgbState;
struct IccToSrgbStateRelease {
  void operator()(IccToSrgbState* state) const noexcept;
};
using IccToSrgbHandle = std::unique_ptr<IccToSrgbState, IccToSrgbStateRelease>;

// Each converter owns its own Little CMS context and a transform made without a pixel
// cache: it is immutable after creation and one converter may convert on several threads
// at once. Move-only; a moved-from converter is empty and must not convert. Buffers
// passed to convert must hold `pixels` complete pixels.

// Converts CMYK as PSD files store it (C, M, Y, K bytes, 255 no ink, 0 full ink).
class CmykToRgbTransform {
 public:
  using Impl = IccToSrgbState;

  // Empty, never raising, when the profile is empty, too large, unreadable, not a CMYK
  // profile, or when Little CMS cannot build the transform.
  static std::optional<CmykToRgbTransform> from_icc_profile(std::span<const std::uint8_t> profile);

  explicit CmykToRgbTransform(Impl* impl) noexcept : impl_(impl) {}

  // 4 bytes in, 3 bytes out per pixel.
  void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const;
  RgbColor convert_single(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) const;
  // The profile's English description; empty when it has none.
  const std::string& profile_description() const;

 private:
  IccToSrgbHandle impl_;
};

// Converts gray (0 black, 255 white).
class GrayToRgbTransform {
 public:
  using Impl = IccToSrgbState;

  // Empty, never raising, under the same conditions, for gray profiles.
  static std::optional<GrayToRgbTransform> from_icc_profile(std::span<const std::uint8_t> profile);

  explicit GrayToRgbTransform(Impl* impl) noexcept : impl_(impl) {}

  // 1 byte in, 3 bytes out per pixel.
  void convert(const std::uint8_t* gray, std::uint8_t* rgb, std::size_t pixels) const;
  RgbColor convert_single(std::uint8_t gray) const;
  const std::string& profile_description() const;

 private:
  IccToSrgbHandle impl_;
};

// Converts CIE Lab (D50) in Little CMS's 16-bit Lab encoding.
class LabToRgbTransform {
 public:
  using Impl = IccToSrgbState;

  // Empty only when Little CMS cannot build the transform.
  static std::optional<LabToRgbTransform> create();

  explicit LabToRgbTransform(Impl* impl) noexcept : impl_(impl) {}

  // Three 16-bit values in, 3 bytes out per pixel.
  void convert(const std::uint16_t* lab, std::uint8_t* rgb, std::size_t pixels) const;

 private:
  IccToSrgbHandle impl_;
};

}  // namespace kestro
