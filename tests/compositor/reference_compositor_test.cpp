// flatten_rgb8 against the independent reference compositor on random small documents:
// layers at random offsets (partly off the canvas), random alphas, masks, opacities, fill
// opacities, blend modes, isolated groups and clipping runs with clipped groups.
#include "reference_compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/document_builders.h"

namespace kestro::test {
namespace {

// Generates random layer documents and checks that flatten and the reference compositor agree on
// every pixel to within one byte step. The generator draws everything from one random stream, so
// the order of its calls is part of what a seed means: an extra draw changes all later documents.
// It stays within what the reference supports, in blend modes, formats and clipping, because a
// difference outside that scope would say nothing about flatten. Values are weighted towards fully
// transparent, fully opaque and unmasked, so that shortcuts for such cases are exercised beside
// the general path.
class RandomDocuments {
 public:
  // The engine's numbers are fixed by the C++ standard but the distribution's are not, so one seed
  // can give other documents with another standard library.
  explicit RandomDocuments(unsigned seed) : random_(seed) {}

  Document next() {
    const int width = pick(4, 20);
    const int height = pick(4, 20);
    std::vector<Layer> layers;
    const int count = pick(1, 6);
    for (int i = 0; i < count; ++i) {
      layers.push_back(pick(0, 3) == 0 ? group(width, height) : pixel_layer(width, height));
    }
    // Runs once the list is complete, since whether a layer may be clipped depends on those below
    // it.
    clip_some(layers);
    return document_of(width, height, std::move(layers));
  }

 private:
  // Both ends are included, so pick(0, 3) == 0 is true one time in four; lo must not exceed hi.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  // Drawn as int because the standard does not allow uniform_int_distribution over 8-bit types.
  std::uint8_t byte() { return static_cast<std::uint8_t>(pick(0, 255)); }
  float fraction() { return static_cast<float>(pick(0, 100)) / 100.0f; }

  BlendMode mode() {
    // Normal is listed twice to make it twice as likely. The reference blends a mode it does not
    // know as normal, so add one here only together with its formula there, and adjust the range
    // of the pick.
    static constexpr BlendMode kModes[] = {
        BlendMode::normal, BlendMode::normal,  BlendMode::multiply,   BlendMode::screen,
        BlendMode::darken, BlendMode::lighten, BlendMode::difference, BlendMode::overlay};
    return kModes[pick(0, 7)];
  }

  float opacity() {
    switch (pick(0, 3)) {
      case 0:
      case 1:
        return 1.0f;
      case 2:
        return 0.5f;
      default:
        return fraction();
    }
  }

  std::uint8_t alpha() {
    switch (pick(0, 3)) {
      case 0:
        return 0;
      case 1:
      case 2:
        return 255;
      default:
        return byte();
    }
  }

  void maybe_mask(Layer& layer, int width, int height) {
    if (pick(0, 2) != 0) return;
    LayerMask mask;
    // The mask may lie partly or wholly off the canvas: x = width starts just past the right edge,
    // and then only the default colour counts.
    mask.bounds = {pick(-4, width), pick(-4, height), pick(1, 12), pick(1, 12)};
    mask.pixels = PixelBuffer(mask.bounds.width, mask.bounds.height, PixelFormat::gray8());
    for (std::uint8_t& v : mask.pixels.mutable_bytes()) v = pick(0, 1) == 0 ? byte() : 255;
    mask.default_color = pick(0, 1) == 0 ? 0 : 255;
    // A density below 255 weakens the mask: at 128, a mask value of 0 still lets 1 - 128 / 255 =
    // 0.498 through.
    mask.density = pick(0, 2) == 0 ? byte() : 255;
    layer.set_mask(mask);
  }

  Layer pixel_layer(int width, int height) {
    // Starts up to 6 pixels before the canvas with a size from 1 to 12, so a layer can miss it
    // entirely: x = -6 and width 5 end at -2.
    const Rect bounds{pick(-6, width - 1), pick(-6, height - 1), pick(1, 12), pick(1, 12)};
    const int channels = pick(0, 4) == 0 ? 3 : 4;
    PixelBuffer pixels(bounds.width, bounds.height,
                       channels == 4 ? PixelFormat::rgba8() : PixelFormat::rgb8());
    // One pointer walks the whole buffer, which relies on rows being packed without padding.
    std::uint8_t* p = pixels.data().data();
    for (int i = 0; i < bounds.width * bounds.height; ++i, p += channels) {
      p[0] = byte();
      p[1] = byte();
      p[2] = byte();
      if (channels == 4) p[3] = alpha();
    }
    Layer layer(next_id_++, "L", std::move(pixels));
    layer.set_bounds(bounds);
    layer.set_opacity(opacity());
    layer.set_blend_mode(mode());
    // Fill opacity acts inside the blend for difference; elsewhere it scales the alpha.
    if (layer.blend_mode() != BlendMode::difference && pick(0, 4) == 0) {
      layer.set_fill_opacity(fraction());
    }
    // A hidden layer can also be a clip base; the reference then drops its members with it.
    if (pick(0, 9) == 0) layer.set_visible(false);
    maybe_mask(layer, width, height);
    return layer;
  }

  // Clips some layers, pixel layers and groups alike, to a pixel base below them.
  void clip_some(std::vector<Layer>& layers) {
    // True while the nearest unclipped layer below is a pixel layer. A clipped layer leaves it
    // unchanged, so a run can grow; an unclipped group resets it, so nothing is clipped to a
    // group. The first layer is never clipped.
    bool pixel_base = false;
    for (Layer& layer : layers) {
      if (pixel_base && pick(0, 2) == 0) {
        layer.set_clipped(true);
        continue;
      }
      pixel_base = layer.kind() == LayerKind::pixel;
    }
  }

  Layer group(int width, int height) {
    std::vector<Layer> children;
    const int count = pick(1, 3);
    // Children are pixel layers only, so groups never nest.
    for (int i = 0; i < count; ++i) children.push_back(pixel_layer(width, height));
    clip_some(children);
    Layer layer = group_of(next_id_++, std::move(children), mode());
    layer.set_opacity(opacity());
    maybe_mask(layer, width, height);
    return layer;
  }

  std::mt19937 random_;
  std::uint64_t next_id_ = 1;
};

TEST(ReferenceCompositor, AgreesWithFlattenOnRandomDocuments) {
  RandomDocuments documents(20240601);
  int worst_colour = 0;
  int worst_coverage = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const Document document = documents.next();
    const Flattened flat = flatten(document);
    const std::vector<ReferencePixel> expected = reference_flatten(document);
    for (int y = 0; y < document.height(); ++y) {
      for (int x = 0; x < document.width(); ++x) {
        const ReferencePixel& e = expected[static_cast<std::size_t>(y * document.width() + x)];
        const FlatPixel got = flat.at(x, y);
        const int coverage = static_cast<int>(std::lround(e.alpha * 255.0));
        // Noted before the assertion, which leaves the test at once when it fails; the properties
        // at the end are thus recorded only for a passing run.
        worst_coverage = std::max(worst_coverage, std::abs(got.a - coverage));
        ASSERT_LE(std::abs(got.a - coverage), 1) << "coverage at " << x << ", " << y;
        // A fully transparent pixel has no meaningful colour, so only its coverage is compared.
        if (e.alpha <= 0.0) continue;
        // The casts lose nothing, as the reference rounds its colours to whole bytes at each step.
        const int colour = std::max({std::abs(got.r - static_cast<int>(e.r)),
                                     std::abs(got.g - static_cast<int>(e.g)),
                                     std::abs(got.b - static_cast<int>(e.b))});
        worst_colour = std::max(worst_colour, colour);
        ASSERT_LE(colour, 1) << "colour at " << x << ", " << y << ": " << got;
      }
    }
  }
  RecordProperty("worst_colour", worst_colour);
  RecordProperty("worst_coverage", worst_coverage);
}

}  // namespace
}  // namespace kestro::test
