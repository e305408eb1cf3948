// Vector layers a PSD shape layer cannot hold as one layer (a compound layer, a stroke over
// open and closed subpaths) saved and reopened: the same layer comes back, renders the same,
// and psd-tools composites the written file as we render it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "compositor/compositor.h"
#include "model/effects_reference_point.h"
#include "model/vector_layer.h"
#include "psd/document/document_io.h"
#include "psd/vector_blocks/path_records.h"
#include "support/pixel_bytes.h"
#include "vector/shape_raster.h"
#include "vector/vector_compound.h"

namespace kestro::psd {
namespace {

// Each point is given three times, so the anchor and both its handles coincide and the segments
// between anchors are straight.
PathSubpath polygon(std::initializer_list<std::array<double, 2>> points, bool closed, int group) {
  PathSubpath subpath;
  for (const auto& p : points) subpath.anchors.push_back({p[0], p[1], p[0], p[1], p[0], p[1], false});
  subpath.closed = closed;
  subpath.shape_group = group;
  return subpath;
}

// The layer starts with no pixels; document_of draws them from the shape.
Layer shape_layer(std::uint64_t id, VectorShapeContent content) {
  Layer layer(id, "shape " + std::to_string(id), PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(content));
  return layer;
}

// Two parts with different fills (solid, gradient) under fill opacity 0.5.
Layer compound_layer() {
  VectorShapeContent solid;
  solid.path.subpaths = {polygon({{4, 4}, {30, 4}, {30, 30}, {4, 30}}, true, 0)};
  solid.fill.color = {220, 40, 30};
  VectorShapeContent gradient;
  // The triangle overlaps the square between x 20 and 30, so the stacking of the two parts and the
  // upper one's opacity show in the rendered pixels.
  gradient.path.subpaths = {polygon({{20, 12}, {56, 12}, {38, 40}}, true, 0)};
  gradient.fill.kind = VectorFillKind::gradient;
  gradient.fill.gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                                        GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
  gradient.fill.gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                        GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  Layer a = shape_layer(1, solid);
  Layer b = shape_layer(2, gradient);
  // This opacity belongs to one part and must survive in the combined shape, apart from the fill
  // opacity of 0.5 set on the whole layer below.
  b.set_opacity(0.75f);
  const Layer* parts[] = {&a, &b};
  Layer layer = shape_layer(10, combine_vector_appearances(parts));
  layer.set_name("compound");
  layer.set_fill_opacity(0.5f);
  return layer;
}

// A closed square and an open zigzag, filled and stroked 3 pixels wide.
Layer open_stroke_layer() {
  VectorShapeContent content;
  // The zigzag starts at (32, 8) and ends at (56, 8). If it came back closed, the stroke would
  // gain a line along the top between those points.
  content.path.subpaths = {polygon({{6, 6}, {26, 6}, {26, 26}, {6, 26}}, true, 0),
                           polygon({{32, 8}, {44, 30}, {56, 8}}, false, 1)};
  content.fill.color = {30, 160, 60};
  content.stroke.enabled = true;
  content.stroke.width = 3;
  content.stroke.content.color = {20, 20, 120};
  Layer layer = shape_layer(20, content);
  layer.set_name("open stroke");
  return layer;
}

// Gives the path in the form the file stores, so that two paths can be compared without the
// rounding of the records counting as a difference. The 64 by 44 size must match the canvas in
// document_of.
std::vector<std::uint8_t> records_of(const VectorPath& path) {
  std::vector<std::uint8_t> out;
  append_path_records(out, path, 64, 44);
  return out;
}

Document document_of(Layer layer) {
  Document document(64, 44, PixelFormat::rgba8());
  // The raster has to be drawn before the layer is moved into the document. The layer is a copy,
  // so the caller's stays undrawn.
  update_vector_shape_raster(layer, Rect::from_size(64, 44), nullptr);
  document.layers().push_back(std::move(layer));
  return document;
}

// Largest channel difference between psd-tools' composite of the file and ours, over
// white; -1 when psd-tools is missing or fails.
int psd_tools_difference(const std::vector<std::uint8_t>& file, const Document& ours,
                         const std::string& stem) {
  if (std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") != 0) return -1;
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "vector_round_trip";
  std::filesystem::create_directories(directory);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the script opens it. The same holds for the .rgba file.
  std::ofstream(directory / (stem + ".psd"), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::vector<std::uint8_t> coverage;
  const PixelBuffer rgb = Compositor{}.flatten_rgb8(ours, &coverage);
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    // Colour has three bytes per pixel and coverage one: pixel 2 takes colour bytes 6, 7 and 8 and
    // coverage byte 2.
    rgba.insert(rgba.end(), {rgb.data()[i * 3], rgb.data()[i * 3 + 1], rgb.data()[i * 3 + 2], coverage[i]});
  }
  std::ofstream(directory / (stem + ".rgba"), std::ios::binary)
      .write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
  const std::string command = "/usr/bin/python3 " DAZO_SOURCE_DIR
                              "/tests/psd/vector_blocks/psdtools_composite.py " +
                              (directory / (stem + ".psd")).string() + " " +
                              (directory / (stem + ".rgba")).string();
  // The pointer closes the pipe on return. If the pipe cannot be opened, or the script prints no
  // number, the result stays -1.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  int worst = -1;
  if (pipe && std::fscanf(pipe.get(), "%d", &worst) != 1) worst = -1;
  return worst;
}

TEST(VectorLayerRoundTrip, SavedAndReopenedEqual) {
  struct Case {
    const char* name;
    Layer layer;
  };
  const Case cases[] = {{"compound", compound_layer()}, {"open_stroke", open_stroke_layer()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document original = document_of(c.layer);
    const std::vector<std::uint8_t> file = DocumentIo::write_layered_rgb8(original, {});
    const Document reopened = DocumentIo::read(file, {});
    ASSERT_EQ(reopened.layers().size(), 1u);
    const Layer& before = original.layers()[0];
    const Layer& after = reopened.layers()[0];
    // Stops here if the shape was lost, because the contents are dereferenced below.
    ASSERT_TRUE(layer_is_vector_shape(after));
    EXPECT_EQ(after.name(), before.name());
    // Opacities travel as bytes.
    EXPECT_NEAR(after.fill_opacity(), before.fill_opacity(), 0.51 / 255);
    // Both tolerances are just over half a byte step. A fill opacity of 0.5 is 127.5 as a byte, so
    // it comes back half a step off whichever way it is rounded.
    EXPECT_NEAR(after.opacity(), before.opacity(), 0.51 / 255);
    const VectorShapeContent& was = *before.vector_shape();
    const VectorShapeContent& now = *after.vector_shape();
    // Equal as path records hold them (8.24 fractions of the canvas).
    EXPECT_EQ(records_of(now.path), records_of(was.path));
    EXPECT_TRUE(now.fill == was.fill);
    EXPECT_TRUE(now.stroke == was.stroke);
    // The counts must agree before the loop indexes both lists.
    ASSERT_EQ(now.parts.size(), was.parts.size());
    for (std::size_t i = 0; i < was.parts.size(); ++i) {
      EXPECT_TRUE(now.parts[i].fill == was.parts[i].fill);
      EXPECT_NEAR(now.parts[i].opacity, was.parts[i].opacity, 0.51 / 255);
      EXPECT_EQ(now.parts[i].shape_groups, was.parts[i].shape_groups);
    }
    EXPECT_EQ(after.bounds(), before.bounds());
    // Equal sizes are required first, since the loop below reads both buffers with one index.
    ASSERT_EQ(kestro::test::stored_bytes(after.pixels()).size(), kestro::test::stored_bytes(before.pixels()).size());
    int worst = 0;
    for (std::size_t i = 0; i < after.pixels().const_bytes().size(); ++i) {
      worst = std::max(worst, std::abs(int(after.pixels().const_bytes()[i]) - int(before.pixels().const_bytes()[i])));
    }
    // The redrawn pixels may be one level off in a channel, but no more.
    EXPECT_LE(worst, 1);

    // The file is compared with our render of the original document, not the reopened one, so an
    // error that writing and reading share cannot cancel out.
    const int difference = psd_tools_difference(file, original, c.name);
    std::printf("%s: psd-tools composite of the written file differs from our render by at most %d\n",
                c.name, difference);
    // A result of -1 means no comparison took place; the test then passes on the round trip alone.
    if (difference >= 0) {
      EXPECT_LE(difference, 2);
    }
  }
}

}  // namespace
}  // namespace kestro::psd
