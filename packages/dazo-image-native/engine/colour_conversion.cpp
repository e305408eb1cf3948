// Bringing an image's colours into sRGB before its colour profile is dropped or cannot be kept.
#include "colour_conversion.h"

#include <lcms2.h>
#include <vips/vips.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>

namespace dazo::image {
namespace {

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Colorants are stored as 15.16 fixed-point numbers, so equal primaries may differ in the last
// digits between vendors' sRGB profiles; curves within a quarter of an 8-bit step give the same
// bytes.
constexpr double kColorantTolerance = 0.002;
constexpr double kCurveTolerance = 0.25 / 255.0;

const std::array<cmsTagSignature, 3> kColorants{cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
const std::array<cmsTagSignature, 3> kCurves{cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

bool same_colorants(cmsHPROFILE profile, cmsHPROFILE srgb) {
  for (const cmsTagSignature tag : kColorants) {
    const auto* ours = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* reference = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb, tag));
    if (ours == nullptr || reference == nullptr) return false;
    if (std::fabs(ours->X - reference->X) > kColorantTolerance || std::fabs(ours->Y - reference->Y) > kColorantTolerance ||
        std::fabs(ours->Z - reference->Z) > kColorantTolerance) {
      return false;
    }
  }
  return true;
}

bool same_curves(cmsHPROFILE profile, cmsHPROFILE srgb) {
  for (const cmsTagSignature tag : kCurves) {
    const auto* ours = static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
    const auto* reference = static_cast<const cmsToneCurve*>(cmsReadTag(srgb, tag));
    if (ours == nullptr || reference == nullptr) return false;
    for (int step = 0; step <= 64; ++step) {
      const float x = static_cast<float>(step) / 64.0F;
      if (std::fabs(cmsEvalToneCurveFloat(ours, x) - cmsEvalToneCurveFloat(reference, x)) > kCurveTolerance) return false;
    }
  }
  return true;
}

// The colour space of an embedded profile, or 0 when there is none or it cannot be read.
cmsColorSpaceSignature embedded_space(const VipsImageHandle& image, bool& is_srgb) {
  is_srgb = false;
  if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) == 0) return cmsColorSpaceSignature{};
  const void* data = nullptr;
  std::size_t size = 0;
  if (vips_image_get_blob(image.get(), VIPS_META_ICC_NAME, &data, &size) != 0) {
    vips_error_clear();
    return cmsColorSpaceSignature{};
  }
  const Profile profile(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)));
  if (!profile) return cmsColorSpaceSignature{};
  is_srgb = is_srgb_profile(data, size);
  return cmsGetColorSpace(profile.get());
}

}  // namespace

bool is_srgb_profile(const void* data, std::size_t size) {
  const Profile profile(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)));
  if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData) return false;
  const Profile srgb(cmsCreate_sRGBProfile());
  return srgb && same_colorants(profile.get(), srgb.get()) && same_curves(profile.get(), srgb.get());
}

VipsImageHandle with_srgb_colours(const VipsImageHandle& image, bool profile_dropped) {
  const VipsBandFormat format = vips_image_get_format(image.get());
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) return image.share();
  const bool cmyk = vips_image_get_interpretation(image.get()) == VIPS_INTERPRETATION_CMYK && image.bands() >= 4;
  bool srgb_profile = false;
  const cmsColorSpaceSignature space = embedded_space(image, srgb_profile);
  const bool foreign_rgb = profile_dropped && space == cmsSigRgbData && !srgb_profile && image.bands() >= 3;
  if (!cmyk && !foreign_rgb) return image.share();
  // A CMYK image without a readable profile is read through libvips' built-in CMYK profile.
  const bool embedded = cmyk ? space == cmsSigCmykData : true;
  VipsImage* out = nullptr;
  const int status = vips_icc_transform(image.get(), &out, "srgb", "embedded", embedded ? TRUE : FALSE, "depth",
                                        format == VIPS_FORMAT_USHORT ? 16 : 8, nullptr);
  return checked_image(out, status, "colour conversion failed");
}

}  // namespace dazo::image
