// Gradient fills of files the editor converts on opening (grayscale, 16 and 32 bits), drawn by
// the engine after a save and a reopen, against the composite Photoshop stored with the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_editor.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/vector_layer.h"
#include "psd/document/document_io.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

// The largest difference in levels between a render's colour channels and the stored
// composite's, over pixels the render shows opaque; 255 when the sizes differ.
int worst_against(const HostImage& shown, const Layer& stored) {
  if (shown.width != stored.pixels().width() || shown.height != stored.pixels().height()) return 255;
  int worst = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const std::uint8_t* a = &shown.rgba[(std::size_t(y) * shown.width + x) * 4];
      if (a[3] != 255) return 255;
      const std::uint8_t* b = stored.pixels().pixel(x, y);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
    }
  }
  return worst;
}

bool any_layer_drawn_from_shape(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return layer_pixels_drawn_from_shape(layer) || any_layer_drawn_from_shape(layer.children());
  });
}

// Four quarter turns bring the canvas back to where Photoshop drew the fill, which the engine
// then draws itself from the gradient, in the colours the conversion gave its stops: the
// document and its saved file reopened (PSD and PSB) both show what Photoshop stored, within a
// few levels of rounding and dither. A stop written in the source's own channels, or converted
// another way, reads up to 35 levels off on the grayscale files.
TEST(ConvertedGradientDrawing, ReopenedFillsDrawnAfreshShowWhatPhotoshopStored) {
  struct Case {
    const char* file;
    int levels;
  };
  for (const Case& c : {Case{"psd-tools/colormodes/4x4_8bit_grayscale.psd", 5},
                        Case{"psd-tools/colormodes/4x4_16bit_grayscale.psd", 4},
                        Case{"psd-tools/colormodes/4x4_32bit_grayscale.psd", 2},
                        Case{"psd-tools/colormodes/4x4_16bit_rgb.psd", 3},
                        Case{"psd-tools/colormodes/4x4_32bit_rgb.psd", 2}}) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> bytes = corpus_bytes(c.file);
    psd::ReadOptions composite_only;
    composite_only.composite_only = true;
    const Document stored = psd::DocumentIo::read(bytes, composite_only);
    ASSERT_EQ(stored.layers().size(), 1u);
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      HostEditor document(bytes);
      ASSERT_TRUE(document.is_open()) << document.open_error();
      HostEditor reopened(document.write_psd(psb));
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      for (HostEditor* editor : {&document, &reopened}) {
        SCOPED_TRACE(editor == &document ? "document" : "reopened");
        for (int turn = 0; turn < 4; ++turn) ASSERT_EQ(editor->send(R"({"op":"rotate","degrees":90})"), "");
        EXPECT_TRUE(any_layer_drawn_from_shape(editor->document().layers()));
        EXPECT_LE(worst_against(editor->render(), stored.layers().front()), c.levels);
      }
    }
  }
}

}  // namespace
}  // namespace kestro::test
