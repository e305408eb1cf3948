// Tests of colour conversion: foreign RGB profiles and CMYK sources end as sRGB in every output.
#include "colour_conversion.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <vips/vips.h>

#include <cmath>
#include <string>
#include <vector>

#include "dazo_image_native.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

using test::DecodedImage;
using test::read_image;
using test::TempDir;

// The ICC bytes of a Little CMS profile, which is closed.
std::string profile_bytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // With a null buffer Little CMS only reports the size needed; the second call then fills a
  // string of exactly that size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// An RGB profile made with Little CMS from its D65 white, primaries and one tone curve.
std::string rgb_profile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // Takes over the curve from the caller, so callers pass a newly built one and must not free it.
  // The profile keeps its own copy, and one free is enough because the three entries are the same
  // pointer.
  cmsFreeToneCurve(curve);
  return profile_bytes(profile);
}

std::string adobe_rgb_profile() {
  // 563/256 is 2.19921875, a gamma that an ICC curve with eight fraction bits stores exactly.
  return rgb_profile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256.0));
}

std::string display_p3_profile() {
  // The sRGB tone curve on wider primaries.
  const double srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  // Type 4 takes the five numbers as g, a, b, c and d: (a x + b)^g from d upwards and c x below
  // it. The two parts meet at x = 0.04045, where both give about 0.0031.
  return rgb_profile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                     cmsBuildParametricToneCurve(nullptr, 4, srgb_curve));
}

std::string lcms_srgb_profile() { return profile_bytes(cmsCreate_sRGBProfile()); }

// Saturated colours across the whole range, where profiles differ most.
std::uint8_t saturated(int x, int y, int band) {
  // The divisors fit a 64 x 48 image: x = 63 and y = 47 both reach 255. The third band climbs in
  // steps of 17 and starts again every 16 pixels along x + y, so 15 gives 255 and 16 gives 0. A
  // larger image would wrap around in the cast.
  const int values[3] = {x * 255 / 63, y * 255 / 47, ((x + y) % 16) * 17};
  return static_cast<std::uint8_t>(values[band]);
}

// Smooth saturated ramps, which lossy savers keep well, so their outputs show colour alone.
std::uint8_t ramps(int x, int y, int band) {
  // The largest x + y in a 64 x 48 image is 63 + 47 = 110, so the third band also ends at 255 and
  // has no jumps.
  const int values[3] = {x * 255 / 63, y * 255 / 47, (x + y) * 255 / 110};
  return static_cast<std::uint8_t>(values[band]);
}

// Peak signal-to-noise ratio in decibels over all samples; higher means closer. A mean squared
// error of 6.5025 gives 10 log10(65025 / 6.5025) = 40.
double psnr(const DecodedImage& a, const DecodedImage& b) {
  // Images that cannot be compared score 0, which fails every check for a minimum.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    sum += d * d;
  }
  const double mean = sum / double(a.pixels.size());
  // Identical images would divide by zero, so they get 99, above every threshold used here.
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// `vips icc_transform <path> <reference> srgb --embedded`, done in this process.
DecodedImage libvips_srgb(const std::string& path, const std::string& reference) {
  VipsImage* in = vips_image_new_from_file(path.c_str(), nullptr);
  VipsImage* out = nullptr;
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(vips_icc_transform(in, &out, "srgb", "embedded", TRUE, nullptr), 0) << vips_error_buffer();
  // libvips computes pixels on demand, so the transform really runs during this write. Both images
  // are released only after it.
  EXPECT_EQ(vips_image_write_to_file(out, reference.c_str(), nullptr), 0) << vips_error_buffer();
  g_object_unref(out);
  g_object_unref(in);
  return read_image(reference);
}

// The return code is dropped because the same outcome is in the record; callers have to check ok
// before they read the output. Quality 95 keeps the loss of lossy formats small, so that the
// comparison measures colour.
DazoImageResult convert(const std::string& source, const std::string& output, int strip) {
  DazoImageOperation op{};
  op.source_path = source.c_str();
  op.output_path = output.c_str();
  op.type = DAZO_IMAGE_OPERATION_CONVERT;
  op.quality = 95;
  op.strip_metadata = strip;
  DazoImageResult result{};
  dazo_image_native_process(&op, &result);
  return result;
}

class ColourConversion : public ::testing::Test {
 protected:
  // The tests call libvips directly before their first conversion, so they cannot leave the
  // start-up to the processing call.
  void SetUp() override { test::start_library(); }
  TempDir dir_;
};

TEST_F(ColourConversion, ForeignRgbProfilesBecomeSrgbBeforeTheyAreDropped) {
  struct Case {
    const char* name;
    std::string profile;
  };
  const Case cases[] = {{"Adobe RGB", adobe_rgb_profile()}, {"Display P3", display_p3_profile()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_.file("wide.jpg");
    test::write_image(source + "[Q=95]", 64, 48, 3, saturated, [&](VipsImage* image) {
      // This only attaches the profile and leaves the sample values as drawn, so the same numbers
      // now stand for other colours. The blob is copied, so the image does not depend on the
      // case's string.
      vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, c.profile.data(), c.profile.size());
    });
    const DecodedImage reference = libvips_srgb(source, dir_.file("reference.png"));
    // The fixture shows the fault: the unconverted pixels differ visibly from the reference.
    ASSERT_LT(psnr(read_image(source), reference), 30);

    for (const char* suffix : {".png", ".tif"}) {
      SCOPED_TRACE(suffix);
      const std::string output = dir_.file(std::string("stripped") + suffix);
      const DazoImageResult result = convert(source, output, 1);
      ASSERT_EQ(result.ok, 1) << result.message;
      const DecodedImage out = read_image(output);
      EXPECT_FALSE(out.has_metadata(VIPS_META_ICC_NAME));
      // 38 dB is a root mean square error of about 3.2 levels out of 255, while the 30 dB that the
      // unconverted pixels must stay below is about 8.
      EXPECT_GE(psnr(out, reference), 38);
    }
    // A kept profile keeps the pixels it describes.
    const std::string kept = dir_.file("kept.png");
    const DazoImageResult result = convert(source, kept, 0);
    ASSERT_EQ(result.ok, 1) << result.message;
    const DecodedImage out = read_image(kept);
    EXPECT_TRUE(out.has_metadata(VIPS_META_ICC_NAME));
    // Exact equality is possible because both sides decode the same JPEG and PNG adds no loss. Any
    // colour conversion on the way would change the values.
    EXPECT_EQ(out.pixels, read_image(source).pixels);
  }
}

TEST_F(ColourConversion, CmykBecomesEightBitSrgbInEveryFormat) {
  // A CMYK JPEG made from sRGB pixels with libvips' CMYK profile, once with that profile embedded
  // and once without one (then libvips' CMYK profile is assumed).
  const std::string rgb = dir_.file("rgb.png");
  test::write_image(rgb, 64, 48, 3, ramps);
  for (const bool embedded : {true, false}) {
    SCOPED_TRACE(embedded ? "embedded profile" : "no profile");
    const std::string source = dir_.file("cmyk.jpg");
    {
      VipsImage* in = vips_image_new_from_file(rgb.c_str(), nullptr);
      VipsImage* cmyk = nullptr;
      // The PNG was written without a profile, so the transform is told to read its pixels as
      // sRGB.
      ASSERT_EQ(vips_icc_transform(in, &cmyk, "cmyk", "input_profile", "srgb", nullptr), 0) << vips_error_buffer();
      // The transform attaches the CMYK profile to its result. Removing it leaves the ink values
      // alone, so both rounds start from the same pixels.
      if (!embedded) vips_image_remove(cmyk, VIPS_META_ICC_NAME);
      ASSERT_EQ(vips_image_write_to_file(cmyk, (source + "[Q=95]").c_str(), nullptr), 0) << vips_error_buffer();
      g_object_unref(cmyk);
      g_object_unref(in);
    }
    // Four bands prove that the source really is CMYK; with an RGB file the checks below could
    // pass without any conversion.
    ASSERT_EQ(read_image(source).bands, 4);
    const DecodedImage reference = libvips_srgb(source, dir_.file("reference.png"));
    for (const char* suffix : {".jpg", ".png", ".webp", ".tif"}) {
      for (const int strip : {1, 0}) {
        SCOPED_TRACE(std::string(suffix) + (strip ? " stripped" : " kept"));
        const std::string output = dir_.file(std::string("out") + suffix);
        const DazoImageResult result = convert(source, output, strip);
        ASSERT_EQ(result.ok, 1) << result.message;
        // The output is opened with libvips itself to check band count, sample format and colour
        // space as stored in the file.
        VipsImage* written = vips_image_new_from_file(output.c_str(), nullptr);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(vips_image_get_bands(written), 3);
        EXPECT_EQ(vips_image_get_format(written), VIPS_FORMAT_UCHAR);
        EXPECT_EQ(vips_image_guess_interpretation(written), VIPS_INTERPRETATION_sRGB);
        g_object_unref(written);
        const bool lossy = std::string(suffix) == ".jpg" || std::string(suffix) == ".webp";
        // Lossy formats get a lower limit because compression adds its own error: 35 dB allows a
        // root mean square error of about 4.5 levels, 38 dB about 3.2.
        EXPECT_GE(psnr(read_image(output), reference), lossy ? 35 : 38);
      }
    }
  }
}

TEST(SrgbProfile, OnlySrgbPrimariesAndCurvesCount) {
  test::start_library();
  // libvips' own sRGB profile, as it attaches it to what it converts.
  std::string libvips_srgb;
  {
    VipsImage* black = nullptr;
    VipsImage* out = nullptr;
    ASSERT_EQ(vips_black(&black, 4, 4, "bands", 3, nullptr), 0);
    // vips_black does not mark its bands as RGB, so the type is set by hand for the transform to
    // treat them as sRGB. The pixel values do not matter, as only the attached profile is wanted.
    black->Type = VIPS_INTERPRETATION_sRGB;
    ASSERT_EQ(vips_icc_transform(black, &out, "srgb", "input_profile", "srgb", nullptr), 0) << vips_error_buffer();
    const void* data = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(vips_image_get_blob(out, VIPS_META_ICC_NAME, &data, &size), 0);
    // The blob belongs to the image, so its bytes are copied before the image is released.
    libvips_srgb.assign(static_cast<const char*>(data), size);
    g_object_unref(out);
    g_object_unref(black);
  }
  struct Case {
    const char* name;
    std::string bytes;
    bool srgb;
  };
  // The two near misses show that both parts count: Display P3 here has the sRGB curve on other
  // primaries, and the gamma 2.2 profile has the sRGB primaries with another curve. Two
  // differently built sRGB profiles must both be accepted, so comparing bytes with a single known
  // profile would not do.
  const Case cases[] = {
      {"Little CMS sRGB", lcms_srgb_profile(), true},
      {"libvips sRGB", libvips_srgb, true},
      {"Adobe RGB", adobe_rgb_profile(), false},
      {"Display P3", display_p3_profile(), false},
      {"sRGB primaries with gamma 2.2",
       rgb_profile({{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 2.2)), false},
      {"not a profile", std::string(200, 'x'), false},
      {"empty", std::string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes that do not form a profile have to give a plain false, like a foreign profile.
    EXPECT_EQ(is_srgb_profile(c.bytes.data(), c.bytes.size()), c.srgb);
  }
}

}  // namespace
}  // namespace dazo::image
