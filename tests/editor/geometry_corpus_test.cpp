// The geometry commands on real files through the C interface: after every command the
// document is written, read back by our reader and by psd-tools
// (tests/editor/check_geometry_peers.py), and its layers and stored composite compared with
// what the editor holds and renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_json.h"
#include "editor/dazo_editor.h"
#include "editor/display_rendering.h"
#include "editor/editor.h"
#include "editor/snapshot.h"
#include "model/affine_transform_text.h"
#include "model/document_channel.h"
#include "model/layer_flags.h"
#include "model/shape_drawing.h"
#include "model/layer_vector_mask.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "psd/document/engine_drawing_mark.h"
#include "support/geometry_fixtures.h"
#include "support/pixel_bytes.h"
#include "tools/crop.h"

namespace kestro {
namespace {

std::vector<std::uint8_t> corpus_bytes(const std::string& name) {
  std::ifstream in(std::filesystem::path(DAZO_CORPUS_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every layer of a tree in psd-tools' order: bottom first, a group before its children.
void flatten_tree(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    out.push_back(&layer);
    flatten_tree(layer.children(), out);
  }
}

std::vector<const Layer*> all_layers(const Document& document) {
  std::vector<const Layer*> out;
  flatten_tree(document.layers(), out);
  return out;
}

// The layer's pixels as RGBA (alpha 255 where the buffer has none), so that a layer that
// gained an alpha channel compares with its former self.
std::vector<std::uint8_t> rgba_bytes(const PixelBuffer& pixels) {
  if (pixels.format().channels == 4) return kestro::test::stored_bytes(pixels);
  std::vector<std::uint8_t> out;
  const std::uint8_t* p = pixels.const_bytes().data();
  for (std::size_t i = 0; i + 3 <= pixels.byte_size(); i += 3) out.insert(out.end(), {p[i], p[i + 1], p[i + 2], 255});
  return out;
}

// The colour of an RGBA pixel seen over white.
std::array<int, 3> over_white(const std::uint8_t* p) {
  const double a = p[3] / 255.0;
  return {int(std::lround(p[0] * a + 255 * (1 - a))), int(std::lround(p[1] * a + 255 * (1 - a))),
          int(std::lround(p[2] * a + 255 * (1 - a)))};
}

struct Render {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[std::size_t(y * width + x) * 4]; }
};

// A corpus file open in an editor, driven through the C interface.
class CorpusEditor {
 public:
  explicit CorpusEditor(const std::string& name) : name_(name) {
    const std::vector<std::uint8_t> bytes = corpus_bytes(name);
    handle_ = dazo_editor_open_psd(bytes.data(), bytes.size());
    if (handle_ == nullptr) throw std::runtime_error(name + ": " + dazo_editor_last_error());
  }
  ~CorpusEditor() { dazo_editor_close(handle_); }
  CorpusEditor(const CorpusEditor&) = delete;
  CorpusEditor& operator=(const CorpusEditor&) = delete;

  // Empty on success, else the error text.
  std::string dispatch(const json& command) {
    return dazo_editor_dispatch(handle_, command.dump().c_str()) == 1 ? "" : dazo_editor_last_error();
  }
  void must(const json& command) { ASSERT_EQ(dispatch(command), "") << command.dump(); }
  Editor& editor() { return *reinterpret_cast<Editor*>(handle_); }
  const Document& document() { return editor().current.document; }
  std::uint64_t id_of(const std::string& layer) {
    for (const Layer* l : all_layers(document())) {
      if (l->name() == layer) return l->id();
    }
    throw std::runtime_error("no layer " + layer);
  }
  Render render() {
    Render r;
    std::size_t length = 0;
    std::uint8_t* bytes = dazo_editor_render(handle_, 0, &r.width, &r.height, &length);
    r.rgba.assign(bytes, bytes + length);
    dazo_editor_free(bytes);
    return r;
  }
  const std::string& name() const { return name_; }
  DazoEditor* handle() { return handle_; }

 private:
  std::string name_;
  DazoEditor* handle_ = nullptr;
};

// Writes the document as PSD; our reader must give back the same canvas, layers, bounds,
// masks and pixels, and a stored composite equal to our render (a document read from a 32-bit
// file blended in linear light, as the file says its layers blend). The file goes into
// `directory` as `step`.psd with what psd-tools must find in it.
void round_trip(CorpusEditor& corpus, const std::filesystem::path& directory, const std::string& step) {
  SCOPED_TRACE(step);
  std::size_t length = 0;
  std::uint8_t* written = dazo_editor_write_psd(corpus.handle(), 0, &length);
  ASSERT_NE(written, nullptr) << dazo_editor_last_error();
  const std::vector<std::uint8_t> bytes(written, written + length);
  dazo_editor_free(written);
  const Render render = corpus.render();

  psd::ReadOptions options;
  options.keep_merged_composite = true;
  const Document reopened = psd::DocumentIo::read(bytes, options);
  const Document& ours = corpus.document();
  EXPECT_EQ(reopened.width(), ours.width());
  EXPECT_EQ(reopened.height(), ours.height());
  // The layers as the file holds them: a shape the engine drew with its colour beyond laid
  // over the canvas where it shows.
  Document as_file = ours;
  psd::mark_engine_drawings(as_file.layers(), Rect::from_size(ours.width(), ours.height()));
  const std::vector<const Layer*> mine = all_layers(ours);
  const std::vector<const Layer*> as_written = all_layers(as_file);
  const std::vector<const Layer*> theirs = all_layers(reopened);
  ASSERT_EQ(mine.size(), theirs.size());
  json layers = json::array();
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Layer& a = *mine[i];
    const Layer& b = *theirs[i];
    SCOPED_TRACE(a.name());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.kind(), b.kind());
    // A shape's drawing as it stands, whatever either holds past it for moves.
    const Rect canvas = Rect::from_size(ours.width(), ours.height());
    const Layer whole_a = layer_with_whole_shape_drawing(a, canvas);
    const Layer whole_b = layer_with_whole_shape_drawing(b, canvas);
    const bool has_pixels = a.kind() != LayerKind::group && !whole_a.pixels().empty();
    if (has_pixels) {
      EXPECT_EQ(whole_a.bounds(), whole_b.bounds());
      EXPECT_EQ(rgba_bytes(whole_a.pixels()), rgba_bytes(whole_b.pixels()));
    }
    // Masks of no pixels (fill and adjustment layers have them) come back with their colour.
    ASSERT_EQ(bool(a.mask()), bool(b.mask()));
    if (a.mask()) {
      EXPECT_EQ(a.mask()->default_color, b.mask()->default_color);
    }
    const bool has_mask = a.mask() && !a.mask()->pixels.empty();
    if (has_mask) {
      EXPECT_EQ(a.mask()->bounds, b.mask()->bounds);
      EXPECT_EQ(kestro::test::stored_bytes(a.mask()->pixels), kestro::test::stored_bytes(b.mask()->pixels));
    }
    EXPECT_EQ(bool(a.vector_mask()), bool(b.vector_mask()));
    const Rect r = as_written[i]->bounds();
    const Rect m = has_mask ? a.mask()->bounds : Rect{};
    layers.push_back({{"name", a.name()},
                      {"group", a.kind() == LayerKind::group},
                      {"rect", has_pixels ? json{r.x, r.y, r.x + r.width, r.y + r.height} : json()},
                      // Beside a vector mask the file's mask rectangle is that of both masks.
                      {"mask", has_mask && !a.vector_mask() ? json{m.x, m.y, m.x + m.width, m.y + m.height} : json()}});
  }
  ASSERT_TRUE(reopened.metadata().saved_composite);
  const PixelBuffer& stored = *reopened.metadata().saved_composite;
  ASSERT_EQ(stored.width(), render.width);
  int worst = 0;
  for (int y = 0; y < render.height; ++y) {
    for (int x = 0; x < render.width; ++x) {
      const std::array<int, 3> want = over_white(render.at(x, y));
      const std::uint8_t* p = stored.pixel(x, y);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(want[std::size_t(c)] - p[c]));
    }
  }
  EXPECT_LE(worst, 2) << "stored composite against our render";

  const json description{{"width", ours.width()}, {"height", ours.height()}, {"layers", layers}};
  write_bytes(directory / (step + ".psd"), bytes);
  std::ofstream(directory / (step + ".json")) << description.dump();
  write_bytes(directory / (step + ".rgba"), render.rgba);
}

std::filesystem::path peer_directory(const std::string& test) {
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "geometry_peers" / test;
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}

int run_peer_check(const std::filesystem::path& directory) {
  const std::string command =
      "/usr/bin/python3 " DAZO_SOURCE_DIR "/tests/editor/check_geometry_peers.py " + directory.string();
  return std::system(command.c_str());
}

std::string stem(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '/' || c == '.') c = '_';
  }
  return out;
}

// Calls check(before, after) for every layer of two documents of the same tree.
template <typename Check>
void for_each_layer_pair(const Document& before, const Document& after, const Check& check) {
  const std::vector<const Layer*> old_layers = all_layers(before);
  const std::vector<const Layer*> new_layers = all_layers(after);
  ASSERT_EQ(old_layers.size(), new_layers.size());
  for (std::size_t i = 0; i < old_layers.size(); ++i) {
    SCOPED_TRACE(old_layers[i]->name());
    check(*old_layers[i], *new_layers[i]);
  }
}

// The layer's stored text transform, when it has one.
std::optional<AffineTransform> text_transform(const Layer& layer) {
  const auto found = layer.metadata().find("kestro.text.transform");
  if (found == layer.metadata().end()) return std::nullopt;
  return parse_layer_affine_transform(found->second);
}

// A mapped path coordinate: `want` as a file of the new canvas keeps it, within half a step
// of the file's fixed point (an extent's 2^-24) of `want` itself.
void expect_kept_path_coordinate(double now, double want, int extent) {
  EXPECT_NEAR(now, want, extent * 0x1p-25 + 1e-9);
  EXPECT_EQ(now, path_coordinate_as_stored(want, extent));
}

const char* const kFiles[] = {"psd-tools/masks.psd", "psd-tools/vector-mask3.psd",
                              "psd-tools/clipping-mask2.psd", "ag-psd/read/text-layer/src.psd"};

TEST(GeometryCorpus, CropShiftsEveryLayerMaskVectorMaskAndTextTransformByTheOrigin) {
  const std::filesystem::path directory = peer_directory("crop");
  int text_transforms = 0;
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    CorpusEditor corpus(file);
    const Document before = corpus.document();
    const Render old_render = corpus.render();
    const Rect rect{before.width() / 5, before.height() / 7, before.width() / 2, before.height() / 2};
    corpus.must({{"op", "crop"}, {"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}});

    ASSERT_EQ(corpus.document().width(), rect.width);
    for_each_layer_pair(before, corpus.document(), [&](const Layer& was, const Layer& now) {
      // A text's or placed image's pixels move whole. Pixel (0, 0) of the cropped canvas is the
      // old (rect.x, rect.y) in every other layer. Shape layers are drawn again from their moved
      // vector data.
      const bool whole = carried_pixels(was) == CarriedPixels::whole;
      if (whole && !was.pixels().empty()) {
        const Rect b = was.bounds();
        EXPECT_EQ(now.bounds(), (Rect{b.x - rect.x, b.y - rect.y, b.width, b.height}));
        EXPECT_EQ(kestro::test::stored_bytes(now.pixels()), kestro::test::stored_bytes(was.pixels()));
      } else if (was.kind() == LayerKind::pixel && !was.vector_shape() && was.bounds().contains(rect.x, rect.y)) {
        ASSERT_EQ(now.bounds().x, 0);
        ASSERT_EQ(now.bounds().y, 0);
        const std::uint8_t* p = now.pixels().pixel(0, 0);
        const std::uint8_t* q = was.pixels().pixel(rect.x - was.bounds().x, rect.y - was.bounds().y);
        EXPECT_EQ(std::vector<std::uint8_t>(p, p + 3), std::vector<std::uint8_t>(q, q + 3));
      }
      // The mask of a text, a placed image, a shape, an adjustment or a group, whose content the
      // crop does not cut, moves whole; any other mask is cut to the new canvas.
      if (was.mask() && !was.mask()->pixels.empty() &&
          (whole || was.vector_shape() || was.kind() != LayerKind::pixel)) {
        const Rect b = was.mask()->bounds;
        EXPECT_EQ(now.mask()->bounds, (Rect{b.x - rect.x, b.y - rect.y, b.width, b.height}));
        EXPECT_EQ(kestro::test::stored_bytes(now.mask()->pixels), kestro::test::stored_bytes(was.mask()->pixels));
      } else if (was.mask() && !was.mask()->pixels.empty()) {
        const Rect kept = intersect_rect(was.mask()->bounds, rect);
        if (kept.empty()) {
          EXPECT_EQ(now.mask()->bounds, (Rect{}));
        } else {
          EXPECT_EQ(now.mask()->bounds, (Rect{kept.x - rect.x, kept.y - rect.y, kept.width, kept.height}));
          EXPECT_EQ(now.mask()->pixels.pixel(0, 0)[0],
                    was.mask()->pixels.pixel(kept.x - was.mask()->bounds.x, kept.y - was.mask()->bounds.y)[0]);
        }
      }
      if (was.vector_mask() && !was.vector_mask()->path.empty()) {
        const auto a = *was.vector_mask()->path.bounds();
        const auto b = *now.vector_mask()->path.bounds();
        expect_kept_path_coordinate(b[0], a[0] - rect.x, rect.width);
        expect_kept_path_coordinate(b[3], a[3] - rect.y, rect.height);
      }
      if (was.vector_shape() && !was.vector_shape()->path.empty()) {
        const auto a = *was.vector_shape()->path.bounds();
        const auto b = *now.vector_shape()->path.bounds();
        expect_kept_path_coordinate(b[0], a[0] - rect.x, rect.width);
        expect_kept_path_coordinate(b[3], a[3] - rect.y, rect.height);
      }
      if (const std::optional<AffineTransform> a = text_transform(was)) {
        const std::optional<AffineTransform> b = text_transform(now);
        ASSERT_TRUE(b);
        ++text_transforms;
        EXPECT_DOUBLE_EQ((*b)[4], (*a)[4] - rect.x);
        EXPECT_DOUBLE_EQ((*b)[5], (*a)[5] - rect.y);
      }
    });
    const Render new_render = corpus.render();
    if (std::string(file) == "ag-psd/read/text-layer/src.psd") {
      // Without effects or vector data the composite is cut too.
      for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
          ASSERT_EQ(std::vector<std::uint8_t>(new_render.at(x, y), new_render.at(x, y) + 4),
                    std::vector<std::uint8_t>(old_render.at(x + rect.x, y + rect.y), old_render.at(x + rect.x, y + rect.y) + 4));
        }
      }
    }
    round_trip(corpus, directory, stem(file));
  }
  EXPECT_GT(text_transforms, 0);
  EXPECT_EQ(run_peer_check(directory), 0);
}

// The scaled rectangle of a resize: both edges scaled and rounded half away from zero, a
// non-empty rectangle keeping at least a pixel in each direction.
Rect scaled(Rect r, double sx, double sy) {
  const long x0 = std::lround(r.x * sx), y0 = std::lround(r.y * sy);
  const long x1 = std::lround((r.x + r.width) * sx), y1 = std::lround((r.y + r.height) * sy);
  return {int(x0), int(y0), int(std::max(x1 - x0, 1L)), int(std::max(y1 - y0, 1L))};
}

TEST(GeometryCorpus, ResizeScalesLayersMasksFeathersVectorMasksAndTextTransforms) {
  const std::filesystem::path directory = peer_directory("resize");
  int text_transforms = 0;
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    CorpusEditor corpus(file);
    const Document before = corpus.document();
    const int width = before.width() * 3 / 5;
    const int height = before.height() * 5 / 4;
    corpus.must({{"op", "resize"}, {"width", width}, {"height", height}});
    const double sx = double(width) / before.width();
    const double sy = double(height) / before.height();

    ASSERT_EQ(corpus.document().width(), width);
    for_each_layer_pair(before, corpus.document(), [&](const Layer& was, const Layer& now) {
      if (!was.bounds().empty() && !was.vector_shape()) {
        EXPECT_EQ(now.bounds(), scaled(was.bounds(), sx, sy));
      }
      if (was.vector_shape() && !was.vector_shape()->path.empty()) {
        // Shape layers are drawn again from their scaled vector data.
        const auto a = *was.vector_shape()->path.bounds();
        const auto b = *now.vector_shape()->path.bounds();
        expect_kept_path_coordinate(b[0], a[0] * sx, width);
        expect_kept_path_coordinate(b[3], a[3] * sy, height);
      }
      if (was.mask() && !was.mask()->pixels.empty()) {
        EXPECT_EQ(now.mask()->bounds, scaled(was.mask()->bounds, sx, sy));
        EXPECT_DOUBLE_EQ(now.mask()->feather, was.mask()->feather * (sx + sy) / 2);
      }
      if (was.vector_mask() && !was.vector_mask()->path.empty()) {
        const auto a = *was.vector_mask()->path.bounds();
        const auto b = *now.vector_mask()->path.bounds();
        expect_kept_path_coordinate(b[0], a[0] * sx, width);
        expect_kept_path_coordinate(b[3], a[3] * sy, height);
      }
      if (const std::optional<AffineTransform> a = text_transform(was)) {
        const std::optional<AffineTransform> b = text_transform(now);
        ASSERT_TRUE(b);
        ++text_transforms;
        EXPECT_NEAR((*b)[0], (*a)[0] * sx, 1e-9);
        EXPECT_NEAR((*b)[3], (*a)[3] * sy, 1e-9);
        EXPECT_NEAR((*b)[4], (*a)[4] * sx, 1e-9);
        EXPECT_NEAR((*b)[5], (*a)[5] * sy, 1e-9);
      }
    });
    round_trip(corpus, directory, stem(file));
  }
  EXPECT_GT(text_transforms, 0);
  EXPECT_EQ(run_peer_check(directory), 0);
}

// What a quarter or half turn and its reverse must give back: each layer's place, its
// pixels as RGBA, its raster mask and the vector mask's path.
void expect_restored(const Document& now, const Document& before) {
  EXPECT_EQ(now.width(), before.width());
  EXPECT_EQ(now.height(), before.height());
  for_each_layer_pair(before, now, [](const Layer& was, const Layer& is) {
    EXPECT_EQ(is.bounds(), was.bounds());
    EXPECT_EQ(rgba_bytes(is.pixels()), rgba_bytes(was.pixels()));
    test::expect_same_mask(is.mask(), was.mask(), was.name());
    if (was.vector_mask()) {
      const VectorPath& p = is.vector_mask()->path;
      const VectorPath& q = was.vector_mask()->path;
      ASSERT_EQ(p.subpaths.size(), q.subpaths.size());
      for (std::size_t s = 0; s < p.subpaths.size(); ++s) {
        for (std::size_t k = 0; k < p.subpaths[s].anchors.size(); ++k) {
          EXPECT_NEAR(p.subpaths[s].anchors[k].x, q.subpaths[s].anchors[k].x, 1e-9);
          EXPECT_NEAR(p.subpaths[s].anchors[k].y, q.subpaths[s].anchors[k].y, 1e-9);
        }
      }
      EXPECT_EQ(kestro::test::stored_bytes(is.vector_mask()->raster.pixels), kestro::test::stored_bytes(was.vector_mask()->raster.pixels));
    }
  });
  ASSERT_EQ(now.channels().size(), before.channels().size());
  for (std::size_t i = 0; i < now.channels().size(); ++i) {
    EXPECT_EQ(kestro::test::stored_bytes(now.channels()[i].pixels()), kestro::test::stored_bytes(before.channels()[i].pixels()));
  }
}

TEST(GeometryCorpus, TurnsAndFlipsAreUndoneByteForByte) {
  const std::filesystem::path directory = peer_directory("turns");
  struct Pair {
    const char* name;
    json first;
    json second;
    bool flips;
  };
  const Pair pairs[] = {
      {"quarter", {{"op", "rotate"}, {"degrees", 90}}, {{"op", "rotate"}, {"degrees", -90}}, false},
      {"half", {{"op", "rotate"}, {"degrees", 180}}, {{"op", "rotate"}, {"degrees", 180}}, false},
      {"horizontal", {{"op", "flip_layer"}}, {{"op", "flip_layer"}, {"axis", "horizontal"}}, true},
      {"vertical", {{"op", "flip_layer"}, {"axis", "vertical"}}, {{"op", "flip_layer"}, {"axis", "vertical"}}, true},
  };
  struct File {
    const char* name;
    const char* flipped;  // a pixel layer, or a text layer made one before the turns
  };
  for (const File file : {File{"psd-tools/masks.psd", "text replaced"}, File{"psd-tools/vector-mask3.psd", nullptr},
                          File{"psd-tools/clipping-mask2.psd", "Background"},
                          File{"ag-psd/read/text-layer/src.psd", "Test text"}}) {
    SCOPED_TRACE(file.name);
    CorpusEditor corpus(file.name);
    if (file.flipped != nullptr) {
      corpus.must({{"op", "rasterize_layer"}, {"layerId", std::to_string(corpus.id_of(file.flipped))}});
    }
    // Turning cuts layers to the canvas and draws vector masks again: the reference is the
    // document after a crop to its own canvas, which does the same.
    corpus.must({{"op", "crop"}, {"width", corpus.document().width()}, {"height", corpus.document().height()}});
    const Document reference = corpus.document();
    for (const Pair& pair : pairs) {
      if (pair.flips && file.flipped == nullptr) continue;
      SCOPED_TRACE(pair.name);
      json first = pair.first;
      json second = pair.second;
      if (pair.flips) {
        first["layerId"] = std::to_string(corpus.id_of(file.flipped));
        second["layerId"] = first["layerId"];
      }
      corpus.must(first);
      round_trip(corpus, directory, stem(file.name) + "_" + pair.name + "_1");
      corpus.must(second);
      round_trip(corpus, directory, stem(file.name) + "_" + pair.name + "_2");
      expect_restored(corpus.document(), reference);
    }
  }
  EXPECT_EQ(run_peer_check(directory), 0);
}

bool same_turned_bytes(const PixelBuffer& a, const PixelBuffer& b) { return std::ranges::equal(a.data(), b.data()); }

// Every layer's place, pixels (format and bytes), raster mask and drawn vector mask, every
// channel and the canvas of two documents of the same tree.
void expect_same_turned_document(const Document& now, const Document& before) {
  EXPECT_EQ(now.width(), before.width());
  EXPECT_EQ(now.height(), before.height());
  for_each_layer_pair(before, now, [](const Layer& was, const Layer& is) {
    EXPECT_EQ(is.bounds(), was.bounds());
    EXPECT_EQ(is.pixels().format(), was.pixels().format());
    EXPECT_EQ(is.pixels().width(), was.pixels().width());
    EXPECT_TRUE(same_turned_bytes(is.pixels(), was.pixels())) << "pixels";
    test::expect_same_mask(is.mask(), was.mask(), was.name());
    ASSERT_EQ(bool(is.vector_mask()), bool(was.vector_mask()));
    if (was.vector_mask()) {
      EXPECT_TRUE(same_turned_bytes(is.vector_mask()->raster.pixels, was.vector_mask()->raster.pixels));
    }
  });
  ASSERT_EQ(now.channels().size(), before.channels().size());
  for (std::size_t i = 0; i < now.channels().size(); ++i) {
    EXPECT_TRUE(same_turned_bytes(now.channels()[i].pixels(), before.channels()[i].pixels()));
  }
}

TEST(GeometryCorpus, QuarterAndHalfTurnsOfEveryFileAreUndoneByteForByte) {
  const std::filesystem::path root = DAZO_CORPUS_DIR;
  int files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = item.path().extension().string();
    if (extension != ".psd" && extension != ".psb") continue;
    const std::string name = std::filesystem::relative(item.path(), root).generic_string();
    const std::vector<std::uint8_t> bytes = corpus_bytes(name);
    if (DazoEditor* probe = dazo_editor_open_psd(bytes.data(), bytes.size())) {
      dazo_editor_close(probe);
    } else {
      continue;  // the files that do not open are listed by the documents test
    }
    SCOPED_TRACE(name);
    CorpusEditor corpus(name);
    // A turn draws shape layers and vector masks again from their turned paths: the reference
    // is the document drawn again where it stands, by a resize to its own size, which moves
    // no pixel.
    corpus.must({{"op", "resize"}, {"width", corpus.document().width()}, {"height", corpus.document().height()}});
    const Document reference = corpus.document();
    const Render shown = corpus.render();
    const json quarter{{"op", "rotate"}, {"degrees", 90}};
    const json back{{"op", "rotate"}, {"degrees", -90}};
    const json half{{"op", "rotate"}, {"degrees", 180}};
    struct Turns {
      const char* name;
      std::vector<json> commands;
    };
    for (const Turns& turns : {Turns{"+90 -90", {quarter, back}}, Turns{"4 x +90", {quarter, quarter, quarter, quarter}},
                               Turns{"2 x 180", {half, half}}}) {
      SCOPED_TRACE(turns.name);
      for (const json& command : turns.commands) corpus.must(command);
      expect_same_turned_document(corpus.document(), reference);
      const Render now = corpus.render();
      EXPECT_EQ(now.width, shown.width);
      EXPECT_EQ(now.height, shown.height);
      EXPECT_TRUE(now.rgba == shown.rgba) << "render";
    }
    ++files;
  }
  EXPECT_GT(files, 250);
}

// A gradient of stops or a pattern. Noise gradients are left out: their many colour steps
// make a ramp whose ends lie a pixel apart look unalike.
bool paints_by_position(const VectorFill& fill) {
  return (fill.kind == VectorFillKind::gradient && fill.gradient.type != 1) || fill.kind == VectorFillKind::pattern;
}

// The layers of a document whose shape paints with a gradient or a pattern, as indices into
// all_layers.
std::vector<std::size_t> painted_shape_layers(const Document& document) {
  std::vector<std::size_t> out;
  const std::vector<const Layer*> layers = all_layers(document);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const Layer& layer = *layers[i];
    if (!layer.vector_shape() || layer.pixels().empty()) continue;
    const VectorShapeContent& shape = *layer.vector_shape();
    bool painted = paints_by_position(shape.fill) || (shape.stroke.enabled && paints_by_position(shape.stroke.content));
    for (const VectorShapePart& part : shape.parts) painted = painted || paints_by_position(part.fill);
    if (painted) out.push_back(i);
  }
  return out;
}

// Squared colour differences summed where both layers are opaque, and how many pixels that
// was, in document space.
void add_opaque_differences(const Layer& a, const Layer& b, Rect canvas, double& squares, long& pixels) {
  const Rect area = intersect_rect(unite_rect(a.bounds(), b.bounds()), canvas);
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      if (!a.bounds().contains(x, y) || !b.bounds().contains(x, y)) continue;
      const std::uint8_t* p = a.pixels().pixel(x - a.bounds().x, y - a.bounds().y);
      const std::uint8_t* q = b.pixels().pixel(x - b.bounds().x, y - b.bounds().y);
      if (p[3] != 255 || q[3] != 255) continue;
      for (int c = 0; c < 3; ++c) squares += double(p[c] - q[c]) * double(p[c] - q[c]);
      ++pixels;
    }
  }
}

TEST(GeometryCorpus, ShapePaintsAreDrawnAsTheTransformedOriginal) {
  // Each shape whose gradient or pattern is placed by position is drawn again after a canvas
  // edit; a copy of the document in which those shapes were made pixels first carries the
  // drawn original through the same edit. Where both are opaque their colours must agree.
  // The ramps' ends lie on whole pixels and angle gradients have a seam, so a turned shape
  // is not drawn byte for byte. Gradients not aligned with their layer (adjustment_clipping)
  // are laid out on the canvas, which a turn by another angle than a quarter grows.
  const std::filesystem::path directory = peer_directory("paints");
  struct Edit {
    const char* name;
    std::function<json(int, int)> command;
    double least_db;
    std::vector<std::string> files;
  };
  const std::vector<std::string> aligned = {"psd-tools/gradient-styles.psd", "psd-tools/gradient-sizes.psd",
                                            "psd-tools/adjustment-fillers.psd", "psd-tools/stroke.psd",
                                            "psd-tools/layers/pattern-fill.psd", "psd-tools/gradient-fill.psd"};
  std::vector<std::string> all_files = aligned;
  all_files.push_back("psd-tools/adjustments/adjustment_clipping.psd");
  const Edit edits[] = {
      {"quarter turn", [](int, int) { return json{{"op", "rotate"}, {"degrees", 90}}; }, 25.0, all_files},
      {"half turn", [](int, int) { return json{{"op", "rotate"}, {"degrees", 180}}; }, 22.0, all_files},
      {"turn by 30 degrees", [](int, int) { return json{{"op", "rotate"}, {"degrees", 30}}; }, 24.0, aligned},
      {"crop", [](int w, int h) { return json{{"op", "crop"}, {"x", w / 5}, {"y", h / 7}, {"width", w - w / 5}, {"height", h - h / 7}}; },
       20.0, all_files},
      {"resize to half", [](int w, int h) { return json{{"op", "resize"}, {"width", w / 2}, {"height", h / 2}}; }, 20.0,
       all_files},
      // A stretch leans a linear ramp; round ramps and tiles cannot stretch.
      {"stretch across", [](int w, int h) { return json{{"op", "resize"}, {"width", 2 * w}, {"height", h}}; }, 35.0,
       {"psd-tools/gradient-sizes.psd", "psd-tools/gradient-fill.psd", "psd-tools/layers/pattern-fill.psd"}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    for (const std::string& file : edit.files) {
      SCOPED_TRACE(file);
      CorpusEditor shapes(file);
      const int width = shapes.document().width();
      const int height = shapes.document().height();
      shapes.must({{"op", "resize"}, {"width", width}, {"height", height}});  // drawn by the engine
      const std::vector<std::size_t> painted = painted_shape_layers(shapes.document());
      ASSERT_FALSE(painted.empty());
      DazoEditor* copy = dazo_editor_clone(shapes.handle());
      ASSERT_NE(copy, nullptr);
      const auto dispatch_copy = [&](const json& command) {
        EXPECT_EQ(dazo_editor_dispatch(copy, command.dump().c_str()), 1) << dazo_editor_last_error();
      };
      for (const std::size_t i : painted) {
        dispatch_copy({{"op", "rasterize_layer"}, {"layerId", std::to_string(all_layers(shapes.document())[i]->id())}});
      }
      const json command = edit.command(width, height);
      shapes.must(command);
      dispatch_copy(command);
      const Document& drawn = shapes.document();
      const Document& carried = reinterpret_cast<Editor*>(copy)->current.document;
      double squares = 0;
      long pixels = 0;
      for (const std::size_t i : painted) {
        add_opaque_differences(*all_layers(drawn)[i], *all_layers(carried)[i], {0, 0, drawn.width(), drawn.height()},
                               squares, pixels);
      }
      dazo_editor_close(copy);
      ASSERT_GT(pixels, 0);
      const double db = squares == 0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 * 3.0 * double(pixels) / squares);
      std::printf("%s after a %s: drawn shapes against the carried drawing %.1f dB over %ld pixels\n", file.c_str(),
                  edit.name, db, pixels);
      EXPECT_GE(db, edit.least_db);

      // The file keeps the paints' new placement.
      std::size_t length = 0;
      std::uint8_t* written = dazo_editor_write_psd(shapes.handle(), 0, &length);
      ASSERT_NE(written, nullptr) << dazo_editor_last_error();
      const Document reopened = psd::DocumentIo::read(std::span(written, length), psd::ReadOptions{});
      dazo_editor_free(written);
      for (const std::size_t i : painted) {
        const VectorShapeContent& ours = *all_layers(drawn)[i]->vector_shape();
        ASSERT_TRUE(all_layers(reopened)[i]->vector_shape());
        const VectorFill& read = all_layers(reopened)[i]->vector_shape()->fill;
        EXPECT_FLOAT_EQ(read.gradient.angle, ours.fill.gradient.angle);
        EXPECT_FLOAT_EQ(read.gradient.scale, ours.fill.gradient.scale);
        EXPECT_NEAR(read.pattern_angle, ours.fill.pattern_angle, 1e-4);
        EXPECT_NEAR(read.pattern_scale, ours.fill.pattern_scale, 1e-6);
      }
      if (edit.least_db > 30.0) round_trip(shapes, directory, stem(file) + "_stretched");
    }
  }
  EXPECT_EQ(run_peer_check(directory), 0);
}

TEST(GeometryCorpus, AnEighthTurnOfASquareLeavesItsCornersTransparent) {
  const std::filesystem::path directory = peer_directory("eighth");
  CorpusEditor corpus("psd-tools/masks.psd");
  corpus.must({{"op", "crop"}, {"x", 100}, {"y", 300}, {"width", 100}, {"height", 100}});
  corpus.must({{"op", "rotate"}, {"degrees", 45}});
  ASSERT_EQ(corpus.document().width(), 141);
  ASSERT_EQ(corpus.document().height(), 141);
  const Render render = corpus.render();
  // Shape layers are drawn again from their rotated vector data, which reaches past the
  // cropped canvas (fill layers without an outline fill all of it at any angle, as in
  // Photoshop); every other layer leaves the corners transparent.
  const auto shape_alpha = [&](int x, int y) {
    int alpha = 0;
    for (const Layer* layer : all_layers(corpus.document())) {
      if (!layer->vector_shape() || !layer->visible()) continue;
      alpha = std::max<int>(alpha, shape_drawing_alpha_at(*layer, x, y));
    }
    return alpha;
  };
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{140, 0}, std::pair{0, 140}, std::pair{140, 140}}) {
    if (shape_alpha(x, y) == 0) {
      EXPECT_EQ(render.at(x, y)[3], 0) << x << "," << y;
    }
    for (const Layer* layer : all_layers(corpus.document())) {
      const Rect b = layer->bounds();
      if (layer->kind() != LayerKind::pixel || layer->vector_shape() || !b.contains(x, y)) continue;
      EXPECT_EQ(layer->pixels().pixel(x - b.x, y - b.y)[3], 0) << layer->name();
    }
  }
  EXPECT_EQ(render.at(70, 70)[3], 255);
  round_trip(corpus, directory, "masks_eighth_turn");
  EXPECT_EQ(run_peer_check(directory), 0);
}

TEST(GeometryCorpus, ARotationPastTheSizeLimitChangesNothing) {
  CorpusEditor corpus("ag-psd/read/text-layer/src.psd");
  corpus.must({{"op", "resize"}, {"width", 30000}, {"height", 15}});
  const std::string before = snapshot_text(corpus.editor());
  const std::uint64_t revision = corpus.editor().current.revision;
  EXPECT_EQ(corpus.dispatch({{"op", "rotate"}, {"degrees", 45}}),
            "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。");
  EXPECT_EQ(corpus.editor().current.revision, revision);
  EXPECT_EQ(snapshot_text(corpus.editor()), before);
}

TEST(GeometryCorpus, LayerCommandsOnRealLayers) {
  const std::filesystem::path directory = peer_directory("layers");
  {
    // A half-transparent layer merged onto an opaque one is what the two showed together.
    CorpusEditor corpus("ag-psd/read/text-layer/src.psd");
    const std::string text = std::to_string(corpus.id_of("Test text"));
    corpus.must({{"op", "set_opacity"}, {"layerId", text}, {"opacity", 0.5}});
    const Render together = corpus.render();
    corpus.must({{"op", "merge_down"}, {"layerId", text}});
    ASSERT_EQ(corpus.document().layers().size(), 1u);
    const Layer& merged = corpus.document().layers().front();
    EXPECT_EQ(merged.name(), "Background");
    EXPECT_EQ(merged.opacity(), 1.0f);
    EXPECT_EQ(kestro::test::stored_bytes(merged.pixels()), together.rgba);
    round_trip(corpus, directory, "text_layer_merged");
  }
  {
    CorpusEditor corpus("psd-tools/masks.psd");
    const std::uint64_t words = corpus.id_of("text replaced");
    const std::string id = std::to_string(words);
    // A text layer is scaled only once it is made pixels.
    EXPECT_EQ(corpus.dispatch({{"op", "scale_layer"}, {"layerId", id}, {"width", 500}}),
              "此操作需要像素图层；请先明确选择栅格化。");
    // The type block and the text go with rasterising; the pixels stay.
    const PixelBuffer pixels = corpus.document().find_layer(words)->pixels();
    corpus.must({{"op", "rasterize_layer"}, {"layerId", id}});
    const Layer& plain = *corpus.document().find_layer(words);
    EXPECT_FALSE(layer_is_text(plain));
    for (const UnknownPsdBlock& block : plain.unknown_psd_blocks()) EXPECT_NE(block.key, "TySh");
    EXPECT_EQ(kestro::test::stored_bytes(plain.pixels()), kestro::test::stored_bytes(pixels));
    round_trip(corpus, directory, "masks_rasterized");
    corpus.must({{"op", "scale_layer"}, {"layerId", id}, {"width", 500}, {"height", 20}});
    EXPECT_EQ(corpus.document().find_layer(words)->bounds(), (Rect{194, 188, 500, 20}));
    round_trip(corpus, directory, "masks_scaled");
    corpus.must({{"op", "transform_layer"}, {"layerId", id}, {"x", 10}, {"y", 20}, {"width", 100}, {"height", 40}});
    EXPECT_EQ(corpus.document().find_layer(words)->bounds(), (Rect{10, 20, 100, 40}));
    round_trip(corpus, directory, "masks_transformed");
  }
  EXPECT_EQ(run_peer_check(directory), 0);
}

TEST(GeometryCorpus, ThumbnailsOfPixelGroupShapeAndAdjustmentLayers) {
  struct Case {
    const char* file;
    const char* layer;
    int width, height;  // 0: refused
  };
  const Case cases[] = {
      {"psd-tools/masks.psd", "text replaced", 100, 16},  // a text layer of 250 x 39
      {"psd-tools/clipping-mask2.psd", "Rounded Rectangle 1", 100, 100},  // pixels of 512 x 512, masked
      {"psd-tools/masks.psd", "Header", 46, 100},         // a group shows the 640 x 1394 canvas
      {"psd-tools/masks.psd", "Rectangle 1", 100, 77},    // a shape of 642 x 497 reaching outside
      {"psd-tools/vector-mask3.psd", "Group 1", 100, 100},
      {"psd-tools/clipping-mask2.psd", "Brightness/Contrast 1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    CorpusEditor corpus(c.file);
    const std::string id = std::to_string(corpus.id_of(c.layer));
    // The thumbnail's size and its mean alpha, or -1 when there is none.
    const auto thumbnail = [&](int max_side, int& width, int& height) {
      std::size_t length = 0;
      std::uint8_t* bytes = dazo_editor_render_layer(corpus.handle(), id.c_str(), max_side, &width, &height, &length);
      if (bytes == nullptr) return -1.0;
      double alpha = 0;
      for (std::size_t i = 3; i < length; i += 4) alpha += bytes[i];
      dazo_editor_free(bytes);
      return alpha / double(length / 4);
    };
    int width = 0, height = 0;
    const double shown = thumbnail(100, width, height);
    if (c.width == 0) {
      EXPECT_EQ(shown, -1.0);
      EXPECT_STREQ(dazo_editor_last_error(), "调整图层没有独立像素缩略图。");
      continue;
    }
    ASSERT_GE(shown, 0.0) << dazo_editor_last_error();
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Shrunk, the layer covers as much of its thumbnail as of its larger rendering: fine
    // detail (the text's strokes) is averaged, not sampled.
    int large_width = 0, large_height = 0;
    const double large = thumbnail(1024, large_width, large_height);
    std::printf("%s: mean alpha %.2f at %d x %d, %.2f at %d x %d\n", c.layer, shown, width, height, large, large_width,
                large_height);
    EXPECT_GT(shown, 0.0);
    EXPECT_NEAR(shown, large, 2.0);
  }
}

}  // namespace
}  // namespace kestro
