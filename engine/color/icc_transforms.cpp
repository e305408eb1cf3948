// Little CMS contexts, profiles and transforms behind the colour converters.
#include "color/icc_transforms.h"

#include <lcms2.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kestro {

// One state serves every converter; the Lab converter, made without a profile, has no
// description.
struct IccToSrgbState {
  // Every Little CMS handle in this state is created through this context, so it has to outlive
  // the transform.
  cmsContext context = nullptr;
  cmsHTRANSFORM transform = nullptr;
  std::string description;

  IccToSrgbState() = default;
  IccToSrgbState(const IccToSrgbState&) = delete;
  IccToSrgbState& operator=(const IccToSrgbState&) = delete;
  ~IccToSrgbState() {
    // The transform goes first because its memory belongs to the context; deleting the context
    // before it would leave cmsDeleteTransform working on freed memory. The null checks let a
    // partly built state be destroyed.
    if (transform != nullptr) {
      cmsDeleteTransform(transform);
    }
    if (context != nullptr) {
      cmsDeleteContext(context);
    }
  }
};

// The deleter's body sits here because the header only declares IccToSrgbState, and delete needs
// the complete type to run its destructor.
void IccToSrgbStateRelease::operator()(IccToSrgbState* state) const noexcept { delete state; }

namespace {

// Without cmsFLAGS_NOCACHE the transform would remember the last pixel converted, which is state
// that concurrent conversions would share. Black point compensation maps the darkest source tone
// onto sRGB black, so that shadow detail is not clipped under the relative colorimetric intent.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// Little CMS errors only make the calls that meet them fail; they are never logged.
void ignore_lcms_error(cmsContext, cmsUInt32Number, const char*) {}

// The handler is set on this context alone, so other users of Little CMS in the process keep
// theirs. Null is passed on for the caller to check.
cmsContext create_quiet_context() {
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  if (context != nullptr) {
    cmsSetLogErrorHandlerTHR(context, ignore_lcms_error);
  }
  return context;
}

// Fills the state step by step and returns true only once the transform exists. On failure the
// state may already hold a context, which its destructor releases; the profile handles are closed
// here on each path.
bool open_icc_to_srgb(IccToSrgbState& state, std::span<const std::uint8_t> profile,
                      cmsColorSpaceSignature required, cmsUInt32Number input_format) {
  // The size has to be checked before the cast to 32 bits: a span of 2^32 + 10 bytes would
  // otherwise be opened as 10 bytes.
  if (profile.empty() || profile.size() > std::numeric_limits<cmsUInt32Number>::max()) {
    return false;
  }
  state.context = create_quiet_context();
  if (state.context == nullptr) {
    return false;
  }
  cmsHPROFILE source = cmsOpenProfileFromMemTHR(state.context, profile.data(),
                                                static_cast<cmsUInt32Number>(profile.size()));
  if (source == nullptr) {
    return false;
  }
  // The input format fixes how many bytes are read per pixel, so a profile of another colour space
  // must not reach the transform.
  if (cmsGetColorSpace(source) != required) {
    cmsCloseProfile(source);
    return false;
  }
  char description[256] = {};
  // A missing description is no failure: the string stays empty and the transform is still built.
  if (cmsGetProfileInfoASCII(source, cmsInfoDescription, "en", "US", description,
                             sizeof(description)) != 0) {
    description[sizeof(description) - 1] = '\0';
    state.description = description;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(state.context);
  if (srgb != nullptr) {
    // The finished transform does not need the profiles any more, so both are closed straight
    // after this call, whether it succeeded or not.
    state.transform = cmsCreateTransformTHR(state.context, source, input_format, srgb, TYPE_RGB_8,
                                            INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(source);
  return state.transform != nullptr;
}

template <typename Converter>
std::optional<Converter> converter_from_profile(std::span<const std::uint8_t> profile,
                                                cmsColorSpaceSignature required,
                                                cmsUInt32Number input_format) {
  auto state = std::make_unique<IccToSrgbState>();
  if (!open_icc_to_srgb(*state, profile, required, input_format)) {
    return std::nullopt;
  }
  // Ownership passes from the local pointer to the converter's handle. On the failure path above,
  // the local pointer destroys the state instead.
  return Converter(state.release());
}

// cmsDoTransform counts pixels in 32 bits, so very long runs take several calls.
template <typename Sample>
void transform_run(cmsHTRANSFORM transform, const Sample* in, std::size_t in_channels,
                   std::uint8_t* out, std::size_t pixels) {
  constexpr std::size_t kMaxRun = std::numeric_limits<cmsUInt32Number>::max();
  // For 2^32 + 9 pixels the first pass takes 4294967295 and the second the remaining 10. With zero
  // pixels the buffers are not touched.
  while (pixels > 0) {
    const std::size_t run = std::min(pixels, kMaxRun);
    cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(run));
    in += run * in_channels;
    out += run * 3;
    pixels -= run;
  }
}

}  // namespace

// CMYK
// ====

std::optional<CmykToRgbTransform> CmykToRgbTransform::from_icc_profile(
    std::span<const std::uint8_t> profile) {
  // The reversed format makes Little CMS read 255 as no ink, so the bytes need no inverting
  // beforehand.
  return converter_from_profile<CmykToRgbTransform>(profile, cmsSigCmykData, TYPE_CMYK_8_REV);
}

void CmykToRgbTransform::convert(const std::uint8_t* cmyk, std::uint8_t* rgb,
                                 std::size_t pixels) const {
  transform_run(impl_->transform, cmyk, 4, rgb, pixels);
}

RgbColor CmykToRgbTransform::convert_single(std::uint8_t c, std::uint8_t m, std::uint8_t y,
                                            std::uint8_t k) const {
  // The order must match the channel order of the transform's input format.
  const std::uint8_t in[4] = {c, m, y, k};
  std::uint8_t out[3] = {0, 0, 0};
  cmsDoTransform(impl_->transform, in, out, 1);
  return {out[0], out[1], out[2]};
}

// The reference points into the heap state, so it lasts as long as that state and survives a move
// of the converter.
const std::string& CmykToRgbTransform::profile_description() const { return impl_->description; }

// Gray
// ====

std::optional<GrayToRgbTransform> GrayToRgbTransform::from_icc_profile(
    std::span<const std::uint8_t> profile) {
  return converter_from_profile<GrayToRgbTransform>(profile, cmsSigGrayData, TYPE_GRAY_8);
}

void GrayToRgbTransform::convert(const std::uint8_t* gray, std::uint8_t* rgb,
                                 std::size_t pixels) const {
  transform_run(impl_->transform, gray, 1, rgb, pixels);
}

RgbColor GrayToRgbTransform::convert_single(std::uint8_t gray) const {
  std::uint8_t out[3] = {0, 0, 0};
  // Gray has one channel, so the parameter's own address serves as a one-pixel buffer.
  cmsDoTransform(impl_->transform, &gray, out, 1);
  return {out[0], out[1], out[2]};
}

const std::string& GrayToRgbTransform::profile_description() const { return impl_->description; }

// Lab
// ===

std::optional<LabToRgbTransform> LabToRgbTransform::create() {
  auto state = std::make_unique<IccToSrgbState>();
  state->context = create_quiet_context();
  if (state->context != nullptr) {
    // A null white point selects D50.
    cmsHPROFILE lab = cmsCreateLab4ProfileTHR(state->context, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(state->context);
    if (lab != nullptr && srgb != nullptr) {
      state->transform = cmsCreateTransformTHR(state->context, lab, TYPE_Lab_16, srgb, TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
    }
    // Each profile is closed on its own test, since one may exist when the other failed.
    if (lab != nullptr) {
      cmsCloseProfile(lab);
    }
    if (srgb != nullptr) {
      cmsCloseProfile(srgb);
    }
  }
  // The transform stays null if the context, a profile or the transform itself failed, so this one
  // test covers them all.
  if (state->transform == nullptr) {
    return std::nullopt;
  }
  return LabToRgbTransform(state.release());
}

void LabToRgbTransform::convert(const std::uint16_t* lab, std::uint8_t* rgb,
                                std::size_t pixels) const {
  transform_run(impl_->transform, lab, 3, rgb, pixels);
}

}  // namespace kestro
