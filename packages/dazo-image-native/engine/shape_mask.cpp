// Shape masks drawn through SVG and merged into an image's alpha.
#include "shape_mask.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace dazo::image {
namespace {

// Five-pointed star filling its box, outer tips and inner corners alternating, as fractions of
// the box's width and height.
constexpr std::array<std::array<double, 2>, 10> kStarPoints{{
    {0.9984375, 0.38808925},
    {0.6447778125, 0.350740375},
    {0.5, 0.0260090175},
    {0.35522228125, 0.350740375},
    {0.0015625009375, 0.38808925},
    {0.26572075, 0.62617125},
    {0.191973759375, 0.97399096875},
    {0.5, 0.79634625},
    {0.80802625, 0.97399096875},
    {0.73427928125, 0.62617125},
}};

// Reals in the stream's default notation (6 significant digits), independent of the C++ locale.
std::ostringstream classic_stream() {
  std::ostringstream out;
  // A global locale with a decimal comma would write 2.5 as 2,5, and in a points list the comma
  // already separates x from y.
  out.imbue(std::locale::classic());
  return out;
}

void write_point(std::ostringstream& out, double x, double y, bool first) {
  if (!first) out << ' ';
  out << x << ',' << y;
}

// Width and height scale separately, so the star stretches with its box: in 200 x 100 the third
// point, the top tip, becomes "100,2.6009".
std::string star_points(int width, int height) {
  std::ostringstream out = classic_stream();
  for (std::size_t i = 0; i < kStarPoints.size(); ++i) {
    write_point(out, kStarPoints[i][0] * width, kStarPoints[i][1] * height, i == 0);
  }
  return out.str();
}

// Regular hexagon, pointed at top and bottom, centred and fitted to the shorter side.
std::string hexagon_points(int width, int height) {
  const double radius = std::min(width, height) * 0.5;
  const double cx = width * 0.5;
  const double cy = height * 0.5;
  std::ostringstream out = classic_stream();
  for (int k = 0; k < 6; ++k) {
    // Steps of 60 degrees from -30 put a corner at 90 (k = 2) and at 270 (k = 5); y grows
    // downwards, so these are the bottom and top tips. In 200 x 100 the radius is 50 and the
    // centre 100,50, which puts the tips at 100,100 and 100,0.
    const double angle = (60.0 * k - 30.0) * std::numbers::pi / 180.0;
    write_point(out, cx + radius * std::cos(angle), cy + radius * std::sin(angle), k == 0);
  }
  return out.str();
}

// Each case leaves its element open, without the closing "/>", because the last statement adds the
// fill and closes it for all of them. A new case must do the same.
void write_shape(std::ostringstream& out, int width, int height, int shape, int shape_param) {
  switch (shape) {
    case 1:
      out << "<ellipse cx=\"" << width * 0.5 << "\" cy=\"" << height * 0.5 << "\" rx=\"" << width * 0.5
          << "\" ry=\"" << height * 0.5 << "\"";
      break;
    case 2: {
      // 64-bit product: a large side times 100 would overflow an int.
      const std::int64_t product = std::int64_t{std::clamp(shape_param, 0, 100)} * std::min(width, height);
      // For 200 x 100 and a shape_param of 25 the product is 2500 and the radius 25. SVG limits rx
      // to half the width and ry to half the height, so 50 gives fully round ends and 100 a whole
      // ellipse.
      const double radius = static_cast<double>(product) / 100.0;
      out << "<rect width=\"" << width << "\" height=\"" << height << "\" rx=\"" << radius << "\" ry=\""
          << radius << "\"";
      break;
    }
    case 3:
      out << "<polygon points=\"" << star_points(width, height) << "\"";
      break;
    case 4:
      out << "<polygon points=\"" << hexagon_points(width, height) << "\"";
      break;
    case 5:
      // Bottom left, top middle, bottom right: 200 x 100 gives "0,100 100,0 200,100".
      out << "<polygon points=\"0," << height << ' ' << width * 0.5 << ",0 " << width << ',' << height << "\"";
      break;
    default:
      out << "<rect width=\"" << width << "\" height=\"" << height << "\"";
      break;
  }
  out << " fill=\"white\"/>";
}

// The parameters follow the "postclose" signal: the closing image first, then the pointer given
// when the handler was connected.
void free_svg_text(VipsImage*, gpointer text) { g_free(text); }

}  // namespace

std::string shape_mask_svg(int width, int height, int shape, int shape_param) {
  std::ostringstream out = classic_stream();
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">";
  // SVG paints in document order, so the background has to come before the shape or it would cover
  // it.
  out << "<rect width=\"100%\" height=\"100%\" fill=\"black\"/>";
  write_shape(out, width, height, shape, shape_param);
  out << "</svg>";
  return out.str();
}

VipsImageHandle mask_from_svg(int width, int height, int shape, int shape_param) {
  const std::string svg = shape_mask_svg(width, height, shape, shape_param);
  // libvips reads the buffer lazily, while the mask is computed: the bytes must live as long as
  // the loaded image, so they are handed to it and freed when it closes.
  void* text = g_memdup2(svg.data(), svg.size());
  VipsImage* loaded = nullptr;
  const int status = vips_svgload_buffer(text, svg.size(), &loaded, nullptr);
  if (status != 0 || loaded == nullptr) {
    // No handler is connected yet on this path, so the text must be freed by hand, and only after
    // the image that may still refer to it is released.
    if (loaded != nullptr) g_object_unref(loaded);
    g_free(text);
    throw std::runtime_error(vips_error_message("mask load failed"));
  }
  // From here the image owns the text; freeing it anywhere else as well would be a double free.
  g_signal_connect(loaded, "postclose", G_CALLBACK(free_svg_text), text);
  const VipsImageHandle rendered(loaded);

  VipsImage* band = nullptr;
  // The drawing is only black, white and greys between them, so its colour bands are equal and the
  // first one serves as the mask. The result keeps its own reference to the loaded image, so the
  // text outlives this function's handle.
  const int extracted = vips_extract_band(rendered.get(), &band, 0, nullptr);
  return checked_image(band, extracted, "mask extract failed");
}

VipsImageHandle with_alpha_mask(const VipsImageHandle& image, const VipsImageHandle& mask) {
  const int bands = image.bands();
  VipsImage* out = nullptr;
  // At least two bands are needed because the base takes bands - 1 of them, and an extract of zero
  // bands would fail.
  if (vips_image_hasalpha(image.get()) && bands >= 2) {
    int status = vips_extract_band(image.get(), &out, 0, "n", bands - 1, nullptr);
    // Every output is wrapped before out is reused, so a throw at a later step releases all the
    // earlier images.
    const VipsImageHandle base = checked_image(out, status, "alpha base extract failed");
    status = vips_extract_band(image.get(), &out, bands - 1, nullptr);
    const VipsImageHandle alpha = checked_image(out, status, "alpha extract failed");
    // libvips widens the product of two 8-bit images, so 255 x 255 = 65025 does not overflow
    // before it is scaled back.
    status = vips_multiply(alpha.get(), mask.get(), &out, nullptr);
    const VipsImageHandle product = checked_image(out, status, "alpha mask multiply failed");
    status = vips_linear1(product.get(), &out, 1.0 / 255.0, 0.0, nullptr);
    const VipsImageHandle scaled = checked_image(out, status, "alpha mask scale failed");
    // Scaling yields floating-point values, and the cast brings them back to 8 bits by dropping
    // the fraction: alpha 200 under mask 128 gives 25600 / 255 = 100.39, stored as 100.
    status = vips_cast(scaled.get(), &out, VIPS_FORMAT_UCHAR, nullptr);
    const VipsImageHandle merged = checked_image(out, status, "alpha mask cast failed");
    status = vips_bandjoin2(base.get(), merged.get(), &out, nullptr);
    return checked_image(out, status, "alpha join failed");
  }
  // The mask goes last, where libvips expects alpha: three bands become four.
  const int status = vips_bandjoin2(image.get(), mask.get(), &out, nullptr);
  return checked_image(out, status, "alpha join failed");
}

}  // namespace dazo::image
