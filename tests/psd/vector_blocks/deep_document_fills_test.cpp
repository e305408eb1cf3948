// Shape and fill layers of 16- and 32-bit files, which store no pixels for them: the colours
// of a 32-bit document are linear light, gradients are drawn without the 8-bit dither, a
// CMYK document's gradient runs between inks, and a masked gradient fill spans its mask.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compositor/compositor.h"
#include "model/vector_layer.h"
#include "psd/corpus_cmyk_profile.h"
#include "psd/document/document_io.h"
#include "psd/psd_builder.h"
#include "psd/resource_bytes.h"
#include "psd/style_descriptor_builders.h"
#include "psd/vector_blocks/detail/block_descriptors.h"
#include "support/pixel_bytes.h"
#include "vector/shape_raster.h"

namespace kestro::psd::test {
namespace {

constexpr std::uint32_t kFillWidth = 16;

// The sRGB transfer curve of a linear-light fraction, as a byte.
int srgb_encoded_byte(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  const double encoded =
      linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return int(std::lround(encoded * 255.0));
}

// The classic gradient's curve between two stops that are their own outer neighbours
// (Catmull-Rom at full smoothness), kept between the two stop values.
double classic_ramp(double from, double to, double f) {
  const double catmull = from + (to - from) * (f + 3 * f * f - 2 * f * f * f) / 2;
  return std::clamp(catmull, std::min(from, to), std::max(from, to));
}

// Catmull-Rom through four values at full smoothness, kept between the middle two.
double classic_segment(double p0, double p1, double p2, double p3, double f) {
  const double c = 0.5 * (2 * p1 + (p2 - p0) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f * f +
                          (3 * p1 - p0 - 3 * p2 + p3) * f * f * f);
  return std::clamp(c, std::min(p1, p2), std::max(p1, p2));
}

Bytes fill_block(const DescriptorObject& content) {
  return descriptor_block_payload(content, std::nullopt);
}

DescriptorValue color_stop(DescriptorValue color, std::int32_t location) {
  return obj(object("Clrt", {{"Clr ", std::move(color)},
                             {"Type", enm("UsrS", "Clry")},
                             {"Lctn", lng(location)},
                             {"Mdpn", lng(50)}}));
}

// A gradient fill from left to right ("Angl" 0), smoothness 100 %, dithered when asked; with
// an interpolation method when one is named.
Bytes gradient_block(std::vector<DescriptorValue> stops, bool dither = true, const char* method = nullptr) {
  DescriptorObject grad = object("Grdn", {{"Nm  ", txt("Test")},
                                          {"GrdF", enm("CstS", "GrdF")},
                                          {"Intr", dbl(4096)},
                                          {"Clrs", lst(std::move(stops))}});
  grad.class_name = "Gradient";
  DescriptorObject content = object("gradientLayer", {{"Angl", unit(0, "#Ang")},
                                                      {"Dthr", flag(dither)},
                                                      {"Type", enm("Lnr ", "GrdT")},
                                                      {"Grad", obj(grad)}});
  if (method != nullptr) {
    content.set("gradientsInterpolationMethod", enm(method, "gradientInterpolationMethodType"));
  }
  return fill_block(content);
}

// A fill layer with no pixels stored for it (its channels hold only their compression).
TestLayer fill_layer(const std::string& key, Bytes payload, std::size_t colour_channels) {
  TestLayer layer;
  layer.name = "Fill";
  for (std::int16_t id = -1; id < std::int16_t(colour_channels); ++id) {
    layer.channels.push_back(TestChannel{id, 0, {}, std::nullopt});
  }
  layer.blocks = {{key, std::move(payload)}};
  return layer;
}

struct DeepFile {
  std::uint16_t depth = 32;
  std::uint16_t color_mode = 3;
  std::uint32_t width = kFillWidth;
  Bytes profile;
  Bytes composite;  // the image-data section; zeros when empty
  std::vector<TestLayer> layers;
};

Document read_deep(const DeepFile& file, PixelBuffer* rendered = nullptr) {
  TestPsd psd;
  psd.width = file.width;
  psd.height = 1;
  psd.depth = file.depth;
  psd.color_mode = file.color_mode;
  psd.channels = file.color_mode == 4 ? 4 : file.color_mode == 1 ? 1 : 3;
  if (!file.profile.empty()) psd.resources = resource_block(1039, file.profile);
  psd.layers = file.layers;
  psd.image_data = file.composite;
  ReadOptions options;
  options.keep_merged_composite = true;
  Document document = DocumentIo::read(build_psd(psd), options);
  if (rendered != nullptr) *rendered = Compositor{}.flatten_rgb8(document, nullptr);
  return document;
}

void expect_row(const PixelBuffer& rendered, const std::function<std::array<int, 3>(int)>& expected,
                int tolerance) {
  for (int x = 0; x < rendered.width(); ++x) {
    const std::array<int, 3> want = expected(x);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(rendered.data()[std::size_t(x) * 3 + c], want[c], tolerance)
          << "x " << x << " channel " << c;
    }
  }
}

// Photoshop keeps the colours of a 32-bit document in linear light: a shape filled with the
// stored red (227, 66.77, 66.77) shows (242, 140, 140); the same numbers in an 8-bit
// document are the colour itself.
TEST(DeepDocumentFills, SolidColoursOfA32BitDocumentAreLinearLight) {
  const double stored[3] = {227.0, 66.7665, 66.7665};
  for (const std::uint16_t depth : {std::uint16_t(8), std::uint16_t(32)}) {
    SCOPED_TRACE(depth);
    DeepFile file;
    file.depth = depth;
    file.layers = {fill_layer("SoCo",
                              fill_block(object("solidColorLayer",
                                                {{"Clr ", rgb(stored[0], stored[1], stored[2])}})),
                              3)};
    PixelBuffer rendered;
    const Document document = read_deep(file, &rendered);
    std::array<int, 3> want{};
    for (int c = 0; c < 3; ++c) {
      want[c] = depth == 32 ? srgb_encoded_byte(stored[c] / 255.0) : int(std::lround(stored[c]));
    }
    if (depth == 32) {
      EXPECT_EQ(want, (std::array<int, 3>{242, 140, 140}));
    }
    ASSERT_TRUE(document.layers().at(0).vector_shape());
    const RgbColor fill = document.layers().at(0).vector_shape()->fill.color;
    EXPECT_EQ((std::array<int, 3>{fill.r, fill.g, fill.b}), want);
    expect_row(rendered, [&](int) { return want; }, 0);
  }
}

// A 32-bit document's gradient runs in linear light (the classic curve over linear values)
// and is not dithered by 8-bit steps; the dither flag stays for writing.
TEST(DeepDocumentFills, GradientsOfA32BitDocumentRunInLinearLightUndithered) {
  const std::array<double, 3> violet{41.0039, 10.0, 89.0039}, orange{255.0, 124.0, 0.0};
  DeepFile file;
  file.layers = {fill_layer("GdFl",
                            gradient_block({color_stop(rgb(violet[0], violet[1], violet[2]), 0),
                                            color_stop(rgb(orange[0], orange[1], orange[2]), 4096)}),
                            3)};
  PixelBuffer rendered;
  const Document document = read_deep(file, &rendered);
  EXPECT_TRUE(document.layers().at(0).vector_shape()->fill.gradient.dither);
  // A shape fill's pixel x of a 16-pixel ramp sits at t = x / 16. The stops themselves are
  // held as encoded bytes, so a channel may land one step off the exact linear value.
  expect_row(rendered, [&](int x) {
    std::array<int, 3> want{};
    for (int c = 0; c < 3; ++c) {
      want[c] = srgb_encoded_byte(classic_ramp(violet[c], orange[c], x / 16.0) / 255.0);
    }
    return want;
  }, 1);
}

// A 32-bit document is written as an 8-bit file that says its layers blend in linear light;
// its gradient fills go out with the linear method, the nearest an 8-bit document has. Read
// back, each is drawn again as the document draws it: a classic gradient over linear light
// with its smoothness (three stops bend toward the curve through their neighbours), the
// file's linear method straight between the linear-light stops.
TEST(DeepDocumentFills, GradientsOfA32BitDocumentDrawAlikeFromItsEightBitFile) {
  const std::array<std::array<double, 3>, 3> stops{{{10, 10, 10}, {200, 100, 30}, {40, 250, 120}}};
  for (const char* method : {"Gcls", "linear"}) {
    SCOPED_TRACE(method);
    std::vector<DescriptorValue> colours;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      colours.push_back(color_stop(rgb(stops[i][0], stops[i][1], stops[i][2]), std::int32_t(2048 * i)));
    }
    DeepFile file;
    file.layers = {fill_layer("GdFl", gradient_block(std::move(colours), false, method), 3)};
    Document document = read_deep(file);
    Document reopened = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
    const Rect canvas = Rect::from_size(document.width(), document.height());
    // As a canvas command draws them again.
    Layer& drawn = document.layers().at(0);
    Layer& drawn_again = reopened.layers().at(0);
    update_vector_shape_raster(drawn, canvas, &document.metadata().patterns);
    update_vector_shape_raster(drawn_again, canvas, &reopened.metadata().patterns);
    ASSERT_EQ(drawn_again.bounds(), canvas);
    EXPECT_TRUE(kestro::test::stored_bytes(drawn.pixels()) == kestro::test::stored_bytes(drawn_again.pixels()));
    const bool classic = std::string(method) == "Gcls";
    for (int x = 0; x < int(kFillWidth); ++x) {
      const double t = x / 16.0;
      const std::size_t i = t < 0.5 ? 1 : 2;  // the segment ends at stop i
      const double f = (t - 0.5 * double(i - 1)) / 0.5;
      for (int c = 0; c < 3; ++c) {
        const double p0 = stops[i < 2 ? i - 1 : i - 2][c], p1 = stops[i - 1][c], p2 = stops[i][c];
        const double p3 = stops[i + 1 < stops.size() ? i + 1 : i][c];
        const double linear = classic ? classic_segment(p0, p1, p2, p3, f) : p1 + (p2 - p1) * f;
        EXPECT_NEAR(drawn_again.pixels().pixel(x, 0)[c], srgb_encoded_byte(linear / 255.0), 1)
            << "x " << x << " channel " << c;
      }
    }
  }
}

// Gray of a 32-bit document is linear light too, and the document's profile is the linear
// one it was stored in: the pixels and the stored composite take the sRGB curve alone.
TEST(DeepDocumentFills, GrayOfA32BitDocumentIsEncodedOnce) {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), linear);
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(gray, nullptr, &size));
  Bytes profile(size);
  ASSERT_TRUE(cmsSaveProfileToMem(gray, profile.data(), &size));
  cmsCloseProfile(gray);
  cmsFreeToneCurve(linear);

  const auto float_plane = [](float value, std::uint32_t width) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes plane;
    for (std::uint32_t x = 0; x < width; ++x) plane = concat({plane, u32be(bits)});
    return plane;
  };
  DeepFile file;
  file.color_mode = 1;
  file.profile = profile;
  file.composite = concat({u16be(0), float_plane(0.2f, kFillWidth)});
  TestLayer pixels;
  pixels.right = std::int32_t(kFillWidth);
  pixels.bottom = 1;
  pixels.channels = {TestChannel{0, 0, float_plane(0.2f, kFillWidth), std::nullopt}};
  // Gray 97.24 % black is 0.0276 of white in linear light; the fill shows over the left
  // half, where its mask's pixels lie.
  TestLayer fill = fill_layer(
      "SoCo",
      fill_block(object("solidColorLayer", {{"Clr ", obj(object("Grsc", {{"Gry ", dbl(97.24)}}))}})),
      1);
  fill.mask_data = concat({u32be(0), u32be(0), u32be(1), u32be(kFillWidth / 2), Bytes{0, 0}, Bytes{0, 0}});
  fill.channels.push_back(TestChannel{-2, 0, float_plane(1.0f, kFillWidth / 2), std::nullopt});
  file.layers = {pixels, fill};

  PixelBuffer rendered;
  const Document document = read_deep(file, &rendered);
  const int gray_pixel = srgb_encoded_byte(0.2);   // 124
  const int gray_fill = srgb_encoded_byte(1.0 - 0.9724);  // 46
  EXPECT_EQ(gray_pixel, 124);
  EXPECT_EQ(gray_fill, 46);
  expect_row(rendered, [&](int x) {
    const int v = x < int(kFillWidth / 2) ? gray_fill : gray_pixel;
    return std::array<int, 3>{v, v, v};
  }, 0);
  ASSERT_TRUE(document.metadata().saved_composite.has_value());
  for (const std::uint8_t v : document.metadata().saved_composite->data()) EXPECT_EQ(v, gray_pixel);
}

// A CMYK document's gradient runs between the inks of its stops, each pixel's inks then
// converted through the document's profile (Little CMS is the reference), not between
// the stops' converted colours: up to 31 levels apart on this blue-red-yellow gradient.
TEST(DeepDocumentFills, GradientsOfACmykDocumentRunBetweenInks) {
  const Bytes profile = corpus_cmyk_profile();
  if (profile.empty()) GTEST_SKIP() << "no CMYK profile in the corpus";
  const std::array<std::array<double, 4>, 3> inks{{{100, 93.79, 3.31, 0},
                                                   {0, 96.04, 94.71, 0},
                                                   {9.45, 0, 82.59, 0}}};
  std::vector<DescriptorValue> stops;
  for (std::size_t i = 0; i < inks.size(); ++i) {
    stops.push_back(color_stop(obj(object("CMYC", {{"Cyn ", dbl(inks[i][0])},
                                                   {"Mgnt", dbl(inks[i][1])},
                                                   {"Ylw ", dbl(inks[i][2])},
                                                   {"Blck", dbl(inks[i][3])}})),
                               std::int32_t(2048 * i)));
  }
  DeepFile file;
  file.depth = 16;
  file.color_mode = 4;
  file.profile = profile;
  file.layers = {fill_layer("GdFl", gradient_block(std::move(stops)), 4)};
  PixelBuffer rendered;
  read_deep(file, &rendered);

  cmsHPROFILE cmyk = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, srgb, TYPE_RGB_8,
                                               INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION);
  ASSERT_NE(transform, nullptr);
  expect_row(rendered, [&](int x) {
    const double t = x / 16.0;
    const std::size_t i = t < 0.5 ? 1 : 2;  // the segment ends at stop i
    const double f = (t - 0.5 * double(i - 1)) / 0.5;
    std::array<double, 4> ink{};
    for (std::size_t c = 0; c < 4; ++c) {
      const double p0 = inks[i < 2 ? i - 1 : i - 2][c], p1 = inks[i - 1][c], p2 = inks[i][c];
      const double p3 = inks[i + 1 < inks.size() ? i + 1 : i][c];
      ink[c] = classic_segment(p0, p1, p2, p3, f);
    }
    std::array<std::uint8_t, 3> out{};
    cmsDoTransform(transform, ink.data(), out.data(), 1);
    return std::array<int, 3>{out[0], out[1], out[2]};
  }, 2);
  cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  cmsCloseProfile(cmyk);
}

// A gradient fill layer hidden outside its mask's pixels spans the mask's extent, as
// Photoshop lays it out; with the mask showing what lies outside it, the canvas.
TEST(DeepDocumentFills, AMaskedGradientFillSpansItsMask) {
  for (const std::uint8_t outside : {std::uint8_t(0), std::uint8_t(255)}) {
    SCOPED_TRACE(int(outside));
    DeepFile file;
    file.depth = 8;
    TestLayer layer = fill_layer("GdFl",
                                 gradient_block({color_stop(rgb(0, 0, 0), 0),
                                                 color_stop(rgb(255, 255, 255), 4096)},
                                                false),
                                 3);
    // Mask pixels over x = 4..11, all showing.
    layer.mask_data = concat({u32be(0), u32be(4), u32be(1), u32be(12), Bytes{outside, 0}, Bytes{0, 0}});
    layer.channels.push_back(TestChannel{-2, 0, Bytes(8, 255), std::nullopt});
    file.layers = {layer};
    std::vector<std::uint8_t> coverage;
    const Document document = read_deep(file);
    const PixelBuffer rendered = Compositor{}.flatten_rgb8(document, &coverage);
    const int from = outside == 0 ? 4 : 0;
    const double span = outside == 0 ? 8.0 : 16.0;
    for (int x = 4; x < 12; ++x) {
      // Two stops of the classic method bend with the smoothness.
      const int want = int(std::lround(classic_ramp(0, 255, (x - from) / span)));
      EXPECT_NEAR(rendered.data()[std::size_t(x) * 3], want, 1) << x;
      EXPECT_EQ(coverage[std::size_t(x)], 255);
    }
  }
}

}  // namespace
}  // namespace kestro::psd::test
