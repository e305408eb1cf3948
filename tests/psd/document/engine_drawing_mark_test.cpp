// The mark a file keeps of the shapes this engine drew: what the writer digests and what the
// reader digests agree for every kind of paint, whether the record's vector blocks are written
// anew or kept from the file; a file whose outline, paints or pixels another program changed
// under a valid mark shows its stored pixels as they are; and a mark's values are read only when
// each fits the canvas and the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/effect_padding.h"
#include "model/layer.h"
#include "model/path_raster.h"
#include "model/pattern_store.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/document/engine_drawing_mark.h"
#include "support/psd_layer_bytes.h"
#include "vector/path_builders.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"

namespace kestro::psd {
namespace {

constexpr int kMarkCanvasWidth = 96;
constexpr int kMarkCanvasHeight = 72;
const Rect kMarkCanvas{0, 0, kMarkCanvasWidth, kMarkCanvasHeight};
// Two patterns whose ids are as long as each other, so that a fill can be pointed at the other
// in place.
constexpr const char* kPatternA = "a1c5e2f0-6b7d-4e0a-9c1f-000000000001";
constexpr const char* kPatternB = "b1c5e2f0-6b7d-4e0a-9c1f-000000000002";

PatternResource mark_pattern(const char* id, RgbColor a, RgbColor b) {
  PatternResource pattern;
  pattern.id = id;
  pattern.name = std::string("Pattern ") + id[0];
  pattern.tile = PixelBuffer(4, 4, PixelFormat::rgba8());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const RgbColor c = (x + y) % 2 == 0 ? a : b;
      std::uint8_t* p = pattern.tile.pixel(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  }
  return pattern;
}

LayerStyleGradient mark_gradient() {
  LayerStyleGradient gradient;
  gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                          GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
  gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  gradient.angle = 30;
  return gradient;
}

VectorFill pattern_paint(const char* id) {
  VectorFill paint;
  paint.kind = VectorFillKind::pattern;
  paint.pattern_id = id;
  paint.pattern_name = std::string("Pattern ") + id[0];
  return paint;
}

struct MarkShape {
  const char* name;
  VectorShapeContent content;
};

// One shape of each kind of paint, each stroked, and an inverted outline (its fill shows over
// the canvas around it).
std::vector<MarkShape> mark_shapes() {
  const auto stroked = [](PathSubpath outline) {
    VectorShapeContent content;
    content.path.subpaths = {std::move(outline)};
    store_path_coordinates(content.path, kMarkCanvasWidth, kMarkCanvasHeight);
    content.fill.color = {200, 40, 10};
    content.stroke.enabled = true;
    content.stroke.width = 3;
    content.stroke.content.color = {20, 30, 160};
    return content;
  };
  std::vector<MarkShape> shapes{
      {"a colour, stroked in a colour", stroked(kestro::test::ellipse(6.3, 5.6, 52.2, 40.8))},
      {"a gradient", stroked(kestro::test::ellipse(40.6, 8.1, 90.8, 50.5))},
      {"a pattern, stroked with a gradient", stroked(kestro::test::rectangle(10, 30, 60, 66))},
      {"a colour, stroked with a pattern", stroked(kestro::test::ellipse(50.2, 30.9, 92.3, 69.7))},
      {"an inverted outline", stroked(kestro::test::ellipse(30.4, 20.6, 70.2, 50.8))},
  };
  shapes[1].content.fill.kind = VectorFillKind::gradient;
  shapes[1].content.fill.gradient = mark_gradient();
  shapes[2].content.fill = pattern_paint(kPatternA);
  shapes[2].content.stroke.content.kind = VectorFillKind::gradient;
  shapes[2].content.stroke.content.gradient = mark_gradient();
  shapes[3].content.stroke.content = pattern_paint(kPatternB);
  shapes[4].content.invert = true;
  return shapes;
}

// The shapes as the engine draws them, bottom to top, with both patterns in the store.
Document marked_document() {
  Document document(kMarkCanvasWidth, kMarkCanvasHeight, PixelFormat::rgb8());
  document.metadata().patterns.adopt(mark_pattern(kPatternA, {240, 200, 30}, {30, 120, 60}));
  document.metadata().patterns.adopt(mark_pattern(kPatternB, {10, 10, 10}, {250, 250, 250}));
  for (const MarkShape& shape : mark_shapes()) {
    Layer layer(document.allocate_layer_id(), shape.name, PixelBuffer());
    layer.metadata()["kestro.vector.shape"] = "1";
    layer.set_vector_shape(shape.content);
    update_vector_shape_raster(layer, kMarkCanvas, &document.metadata().patterns);
    document.add_layer(std::move(layer));
  }
  return document;
}

std::string mark_status(const Layer& layer) {
  const auto found = layer.metadata().find("kestro.vector.raster_status");
  return found == layer.metadata().end() ? "" : found->second;
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         std::ranges::equal(a.const_bytes(), b.const_bytes());
}

// The layer's look over the canvas: its whole drawing where the engine holds it apart.
PixelBuffer look_over_canvas(const Layer& layer) {
  const Layer whole = layer_with_whole_shape_drawing(layer, kMarkCanvas);
  return path_raster_pixels_over(PathRaster{kMarkCanvas, whole.bounds(), whole.pixels(), {0, 0, 0, 0}}, kMarkCanvas);
}

TEST(EngineDrawingMark, TheWriterAndTheReaderDigestTheSameRecord) {
  const Document drawn = marked_document();
  // Written with the vector blocks made from the shapes, then, read and written again, with the
  // blocks kept from the file.
  const Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(drawn, {}), {});
  const Document again = DocumentIo::read(DocumentIo::write_layered_rgb8(read, {}), {});
  // A kept fill block of odd length, as some programs store one: the file holds it padded.
  Document odd = read;
  for (UnknownPsdBlock& block : odd.layers()[0].unknown_psd_blocks_without_content_bump()) {
    if (block.key == "SoCo") block.payload.push_back(0);
  }
  const Document padded = DocumentIo::read(DocumentIo::write_layered_rgb8(odd, {}), {});
  for (const Document* document : {&read, &again, &padded}) {
    SCOPED_TRACE(document == &read    ? "written once"
                 : document == &again ? "written again from the file"
                                      : "written again with a kept block of odd length");
    ASSERT_EQ(document->layers().size(), drawn.layers().size());
    for (std::size_t i = 0; i < drawn.layers().size(); ++i) {
      const Layer& layer = document->layers()[i];
      SCOPED_TRACE(layer.name());
      EXPECT_EQ(mark_status(layer), "kestro_raster");
      EXPECT_TRUE(same_pixels(look_over_canvas(layer), look_over_canvas(drawn.layers()[i])));
      ASSERT_TRUE(layer.vector_shape());
      EXPECT_EQ(layer.vector_shape()->raster_area, drawn.layers()[i].vector_shape()->raster_area);
      EXPECT_EQ(layer.vector_shape()->raster_beyond, drawn.layers()[i].vector_shape()->raster_beyond);
    }
  }
}

// Corpus files
// ============

void mark_collect(std::vector<Layer>& layers, std::vector<Layer*>& out) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) mark_collect(layer.children(), out);
    out.push_back(&layer);
  }
}

std::vector<Layer*> mark_tree(Document& document) {
  std::vector<Layer*> out;
  mark_collect(document.layers(), out);
  return out;
}

// A corpus file's shapes drawn by the engine, as a command that draws them again leaves them,
// with their vector blocks kept from the file or written anew from the shapes; the file it
// writes, read, and the file that one writes, read: every shape takes its mark both times and
// shows what the engine drew. The files hold every kind of fill block (a colour, a gradient,
// a pattern, a stroke group's fill), outlines as both kinds of block, and documents in CMYK, Lab
// and grayscale and of 32 bits, whose colours the blocks written anew go through. With
// DAZO_REOPEN_SWEEP set (to 1, or to a path prefix within the corpus) every corpus file with a
// shape is taken.
TEST(EngineDrawingMark, CorpusShapesDrawnByTheEngineTakeTheirMarksAfterEverySave) {
  std::vector<std::string> names{"psd-tools/vector-mask2.psd",
                                 "psd-tools/adjustment-fillers.psd",
                                 "psd-tools/descriptors/stroke-color-descriptors-lab.psd",
                                 "psd-tools/colormodes/4x4_8bit_cmyk.psd",
                                 "psd-tools/colormodes/4x4_8bit_grayscale.psd",
                                 "psd-tools/vector-mask.psd",
                                 "psd-tools/effects/stroke-composite.psd"};
  if (const char* sweep = std::getenv("DAZO_REOPEN_SWEEP")) {
    const std::string prefix = std::string(sweep) == "1" ? "" : sweep;
    names.clear();
    for (const std::filesystem::path& path : test::corpus_files()) {
      const std::string name = std::filesystem::relative(path, test::corpus_dir()).string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
  }
  int drawn_shapes = 0;
  for (const std::string& name : names) {
    for (const bool anew : {false, true}) {
      SCOPED_TRACE(name + (anew ? ", blocks written anew" : ", blocks kept"));
      std::optional<Document> opened;
      try {
        opened = DocumentIo::read(test::load_file(test::corpus_dir() / name), {});
      } catch (const std::exception&) {
        continue;  // a file the reader refuses (the corpus lists why)
      }
      Document& document = *opened;
      const Rect canvas = Rect::from_size(document.width(), document.height());
      std::vector<std::size_t> drawn;
      const std::vector<Layer*> layers = mark_tree(document);
      for (std::size_t i = 0; i < layers.size(); ++i) {
        Layer& layer = *layers[i];
        if (!layer.vector_shape() || !vector_lock_reason(layer).empty()) continue;
        if (anew) mark_layer_vector_block_dirty(layer);
        update_vector_shape_raster(layer, canvas, &document.metadata().patterns);
        drawn.push_back(i);
      }
      if (drawn.empty()) continue;
      drawn_shapes += int(drawn.size());
      Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(document, {}), {});
      Document again = DocumentIo::read(DocumentIo::write_layered_rgb8(read, {}), {});
      for (Document* reopened : {&read, &again}) {
        const std::vector<Layer*> reread = mark_tree(*reopened);
        ASSERT_EQ(reread.size(), layers.size());
        for (const std::size_t i : drawn) {
          SCOPED_TRACE(layers[i]->name() + (reopened == &read ? ", written once" : ", written again"));
          EXPECT_EQ(mark_status(*reread[i]), "kestro_raster");
          const Layer want = layer_with_whole_shape_drawing(*layers[i], canvas);
          const Layer got = layer_with_whole_shape_drawing(*reread[i], canvas);
          EXPECT_TRUE(same_pixels(path_raster_pixels_over(shape_image_raster(got), canvas),
                                  path_raster_pixels_over(shape_image_raster(want), canvas)));
        }
      }
    }
  }
  EXPECT_GT(drawn_shapes, 0);
}

// Changes to a file's bytes
// =========================

std::size_t find_bytes(std::span<const std::uint8_t> in, std::string_view what, std::size_t from = 0) {
  const auto at = std::search(in.begin() + std::ptrdiff_t(from), in.end(), what.begin(), what.end());
  return at == in.end() ? std::string_view::npos : std::size_t(at - in.begin());
}

void put_f64(std::uint8_t* at, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) at[i] = std::uint8_t(bits >> (56 - 8 * i));
}

std::uint32_t get_u32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

void put_u32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (24 - 8 * i));
}

// The first red of a colour the block's descriptor holds set to 77 (none of the shapes' reds).
bool recolour(std::vector<std::uint8_t>& file, const kestro::test::PsdBlockBytes& block) {
  const std::span<const std::uint8_t> payload(file.data() + block.payload, block.length);
  const std::size_t at = find_bytes(payload, "Rd  doub");
  if (at == std::string_view::npos) return false;
  put_f64(file.data() + block.payload + at + 8, 77.0);
  return true;
}

// The fill's pattern pointed at the other pattern of the document.
bool repoint_pattern(std::vector<std::uint8_t>& file, const kestro::test::PsdBlockBytes& block) {
  // Descriptor text is UTF-16: the id's first character, big-endian.
  const std::span<const std::uint8_t> payload(file.data() + block.payload, block.length);
  const std::string first{'\0', kPatternA[0], '\0', kPatternA[1], '\0', kPatternA[2]};
  const std::size_t at = find_bytes(payload, first);
  if (at == std::string_view::npos) return false;
  file[block.payload + at + 1] = std::uint8_t(kPatternB[0]);
  return true;
}

// The outline's first knot moved down by a sixteenth of the canvas's height (4.5 pixels): each
// of its three points is an 8.24 fraction of the height.
bool move_first_knot(std::vector<std::uint8_t>& file, const kestro::test::PsdBlockBytes& block) {
  for (std::size_t record = block.payload + 8; record + 26 <= block.payload + block.length; record += 26) {
    const int type = file[record] << 8 | file[record + 1];
    if (type != 1 && type != 2 && type != 4 && type != 5) continue;
    for (const std::size_t point : {record + 2, record + 10, record + 18}) {
      put_u32(file.data() + point, get_u32(file.data() + point) + (1u << 20));
    }
    return true;
  }
  return false;
}

// One byte of a literal run of the channel's first packed row made another: a pixel of the
// layer changed.
bool change_a_pixel(std::vector<std::uint8_t>& file, const kestro::test::PsdLayerBytes& layer) {
  const int rows = layer.bottom - layer.top;
  for (const kestro::test::PsdChannelBytes& channel : layer.channels) {
    if (channel.id != 0 || channel.compression != 1) continue;
    std::size_t at = channel.data + 2 * std::size_t(rows);
    const std::size_t end = channel.data + channel.length;
    while (at < end) {
      const auto header = static_cast<std::int8_t>(file[at]);
      if (header >= 0) {
        file[at + 1] ^= 0x5A;
        return true;
      }
      at += header == -128 ? 1 : 2;
    }
  }
  return false;
}

// The first run of the channel's first packed row given another value: pixels of the layer's
// top row changed.
bool change_the_top_row(std::vector<std::uint8_t>& file, const kestro::test::PsdLayerBytes& layer) {
  const int rows = layer.bottom - layer.top;
  for (const kestro::test::PsdChannelBytes& channel : layer.channels) {
    if (channel.id != 0 || channel.compression != 1 || channel.length <= 2 * std::size_t(rows) + 1) continue;
    file[channel.data + 2 * std::size_t(rows) + 1] ^= 0x5A;
    return true;
  }
  return false;
}

struct FileChange {
  const char* name;
  std::size_t layer;  // the record changed, bottom first
  std::function<bool(std::vector<std::uint8_t>&, const kestro::test::PsdLayerBytes&)> apply;
};

std::function<bool(std::vector<std::uint8_t>&, const kestro::test::PsdLayerBytes&)> in_block(
    const char* key, bool (*change)(std::vector<std::uint8_t>&, const kestro::test::PsdBlockBytes&)) {
  return [key, change](std::vector<std::uint8_t>& file, const kestro::test::PsdLayerBytes& layer) {
    const kestro::test::PsdBlockBytes* block = layer.block(key);
    return block != nullptr && change(file, *block);
  };
}

// The file with every mark's key made another, which a read keeps as an unknown block: the
// file as a reader that takes no mark shows it.
std::vector<std::uint8_t> without_marks(std::vector<std::uint8_t> file) {
  const std::optional<std::vector<kestro::test::PsdLayerBytes>> layers = kestro::test::psd_layer_bytes(file);
  EXPECT_TRUE(layers);
  for (const kestro::test::PsdLayerBytes& layer : layers.value_or(std::vector<kestro::test::PsdLayerBytes>{})) {
    for (const kestro::test::PsdBlockBytes& block : layer.blocks) {
      if (block.key == kEngineDrawingKey) file[block.payload - 5] = 'X';
    }
  }
  return file;
}

// A peer changes one shape's outline, paint or pixels and keeps the rest of the file, the mark
// included: that shape shows what the file now stores, as the same file without marks shows it,
// while the others still take their marks. Before, the digest left the paints out, so a changed
// colour, gradient or pattern kept the stale pixels as the engine's drawing.
TEST(EngineDrawingMark, AChangeUnderAValidMarkShowsTheStoredPixels) {
  const std::vector<std::uint8_t> written = DocumentIo::write_layered_rgb8(marked_document(), {});
  const std::optional<std::vector<kestro::test::PsdLayerBytes>> records = kestro::test::psd_layer_bytes(written);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), mark_shapes().size());
  const FileChange changes[] = {
      {"a stored pixel", 0, change_a_pixel},
      {"stored pixels of the fill around an inverted outline", 4, change_the_top_row},
      {"the fill's colour", 0, in_block("SoCo", recolour)},
      {"a gradient stop's colour", 1, in_block("GdFl", recolour)},
      {"the stroke's colour", 0, in_block("vstk", recolour)},
      {"the fill's pattern", 2, in_block("PtFl", repoint_pattern)},
      {"the outline", 3, in_block("vmsk", move_first_knot)},
      {"the fill around an inverted outline", 4, in_block("SoCo", recolour)},
  };
  for (const FileChange& change : changes) {
    SCOPED_TRACE(change.name);
    std::vector<std::uint8_t> file = written;
    ASSERT_TRUE(change.apply(file, (*records)[change.layer])) << "the file holds what is changed";
    const Document read = DocumentIo::read(file, {});
    const Document plain = DocumentIo::read(without_marks(file), {});
    ASSERT_EQ(read.layers().size(), records->size());
    for (std::size_t i = 0; i < read.layers().size(); ++i) {
      const Layer& layer = read.layers()[i];
      SCOPED_TRACE(layer.name());
      if (i != change.layer) {
        EXPECT_EQ(mark_status(layer), "kestro_raster");
        continue;
      }
      EXPECT_EQ(mark_status(layer), "psd_raster_preview");
      EXPECT_EQ(layer.bounds(), plain.layers()[i].bounds());
      EXPECT_TRUE(same_pixels(layer.pixels(), plain.layers()[i].pixels()));
    }
  }
}

// The mark's values
// =================

constexpr std::size_t kAreaAt = 8;
constexpr std::size_t kPlaceAt = 24;
constexpr std::size_t kKeptAt = 40;

void put_rect(std::vector<std::uint8_t>& payload, std::size_t at, Rect r) {
  for (const std::int32_t v : {r.x, r.y, r.width, r.height}) {
    put_u32(payload.data() + at, std::uint32_t(v));
    at += 4;
  }
}

struct MarkCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>& payload, Rect& held)> change;
  bool read;
};

// The payload of the first shape's mark as written, and its record's rectangle: the shape lies
// within the canvas, so the mark names the canvas grown by the margin as its area and the
// record's rectangle as the pixels that differ from the clear colour beyond.
TEST(EngineDrawingMark, AMarkIsReadOnlyWhenEveryValueFits) {
  const std::vector<std::uint8_t> written = DocumentIo::write_layered_rgb8(marked_document(), {});
  const std::optional<std::vector<kestro::test::PsdLayerBytes>> records = kestro::test::psd_layer_bytes(written);
  ASSERT_TRUE(records);
  const kestro::test::PsdLayerBytes& record = records->front();
  const kestro::test::PsdBlockBytes* block = record.block(kEngineDrawingKey);
  ASSERT_NE(block, nullptr);
  const std::vector<std::uint8_t> payload(written.begin() + std::ptrdiff_t(block->payload),
                                          written.begin() + std::ptrdiff_t(block->payload + block->length));
  const Rect held{record.left, record.top, record.right - record.left, record.bottom - record.top};
  const Rect area{-kShapeRasterMargin, -kShapeRasterMargin, kMarkCanvasWidth + 2 * kShapeRasterMargin,
                  kMarkCanvasHeight + 2 * kShapeRasterMargin};
  const std::optional<EngineDrawingMark> mark = read_engine_drawing_mark(payload, kMarkCanvas, held);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->area, area);
  EXPECT_EQ(mark->place, Rect{});
  EXPECT_EQ(mark->kept, held);
  EXPECT_EQ(mark->beyond, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

  const std::int32_t kMax = 0x7FFFFFFF;
  const MarkCase cases[] = {
      {"as written", [](std::vector<std::uint8_t>&, Rect&) {}, true},
      {"of the version before", [](std::vector<std::uint8_t>& p, Rect&) { put_u32(p.data(), 3); }, false},
      {"of a later version", [](std::vector<std::uint8_t>& p, Rect&) { put_u32(p.data(), 5); }, false},
      {"a byte short", [](std::vector<std::uint8_t>& p, Rect&) { p.pop_back(); }, false},
      {"a byte long", [](std::vector<std::uint8_t>& p, Rect&) { p.push_back(0); }, false},
      {"no more than its version", [](std::vector<std::uint8_t>& p, Rect&) { p.resize(4); }, false},
      {"an area of the canvas alone", [&](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kAreaAt, kMarkCanvas); },
       true},
      {"an area grown by less than the margin",
       [](std::vector<std::uint8_t>& p, Rect&) {
         put_rect(p, kAreaAt, {-255, -255, kMarkCanvasWidth + 510, kMarkCanvasHeight + 510});
       },
       false},
      {"an area grown unevenly",
       [&](std::vector<std::uint8_t>& p, Rect&) {
         put_rect(p, kAreaAt, {area.x + 1, area.y, area.width - 1, area.height});
       },
       false},
      {"an area grown past the farthest effect",
       [](std::vector<std::uint8_t>& p, Rect&) {
         const std::int32_t m = kMaxEffectPadding + 1;
         put_rect(p, kAreaAt, {-m, -m, kMarkCanvasWidth + 2 * m, kMarkCanvasHeight + 2 * m});
       },
       false},
      {"an area whose right edge passes 2^31",
       [](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kAreaAt, {-256, -256, kMax, kMarkCanvasHeight + 512}); },
       false},
      {"an empty area", [](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kAreaAt, {}); }, false},
      {"a place of a negative width",
       [](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kPlaceAt, {0, 0, -5, 10}); }, false},
      {"an empty place away from the origin",
       [](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kPlaceAt, {3, 0, 0, 0}); }, false},
      {"a place reaching 2^30 from the origin",
       [&](std::vector<std::uint8_t>& p, Rect&) {
         put_rect(p, kPlaceAt, {held.x, held.y, (1 << 30) - held.x + 1, held.height});
       },
       false},
      {"a place holding the pixels that differ",
       [&](std::vector<std::uint8_t>& p, Rect&) {
         put_rect(p, kPlaceAt, {held.x - 400, held.y, held.width + 400, held.height});
       },
       true},
      {"a place beside them",
       [&](std::vector<std::uint8_t>& p, Rect&) {
         put_rect(p, kPlaceAt, {held.x - 400, held.y, held.width + 399, held.height});
       },
       false},
      {"pixels that differ past those held",
       [&](std::vector<std::uint8_t>& p, Rect&) {
         put_rect(p, kKeptAt, {held.x, held.y, held.width + 1, held.height});
       },
       false},
      {"pixels that differ, named empty away from the origin",
       [&](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kKeptAt, {held.x, held.y, 0, held.height}); }, false},
      {"no pixels that differ", [](std::vector<std::uint8_t>& p, Rect&) { put_rect(p, kKeptAt, {}); }, true},
      {"pixels that differ in a record of none",
       [](std::vector<std::uint8_t>&, Rect& h) { h = Rect{}; }, false},
      {"pixels held past the area and its slack",
       [&](std::vector<std::uint8_t>&, Rect& h) {
         h = Rect{area.x - kPathRasterSlack - 1, held.y, held.x + held.width - (area.x - kPathRasterSlack - 1),
                  held.height};
       },
       false},
      {"pixels held as far as the slack",
       [&](std::vector<std::uint8_t>&, Rect& h) {
         h = Rect{area.x - kPathRasterSlack, held.y, held.x + held.width - (area.x - kPathRasterSlack), held.height};
       },
       true},
      {"a clear colour beyond that is not all zeros",
       [](std::vector<std::uint8_t>& p, Rect&) { p[4] = 5; }, false},
      {"a colour beyond that shows, over pixels that do not cover the canvas",
       [](std::vector<std::uint8_t>& p, Rect&) { p[7] = 255; }, false},
      {"a colour beyond that shows, over pixels that cover the canvas",
       [&](std::vector<std::uint8_t>& p, Rect& h) {
         p[7] = 255;
         h = unite_rect(held, kMarkCanvas);
       },
       true},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> changed = payload;
    Rect changed_held = held;
    c.change(changed, changed_held);
    EXPECT_EQ(read_engine_drawing_mark(changed, kMarkCanvas, changed_held).has_value(), c.read);
  }
}

}  // namespace
}  // namespace kestro::psd
