// The count of layer records a layered write holds, against the record count of the files the
// writer makes (read by the tests' own walk of the file), and the writer's limit at that count.
#include "psd/document/layer_record_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/vector_layer.h"
#include "psd/document/document_io.h"
#include "support/psd_layer_records.h"
#include "vector/path_builders.h"
#include "vector/vector_compound.h"

namespace kestro::psd {
namespace {

// The layer records of a written PSD file, as its layer information counts them.
std::size_t records_of_written_file(const Document& document) {
  const kestro::test::PsdFileParts parts = kestro::test::psd_file_parts(DocumentIo::write_layered_rgb8(document, {}));
  return std::size_t(std::abs(int(parts.count)));
}

Layer tallied_pixel_layer(Document& document) {
  return Layer(document.allocate_layer_id(), "pixel", PixelBuffer(1, 1, PixelFormat::rgba8()));
}

Layer tallied_shape(Document& document, VectorShapeContent content) {
  Layer layer(document.allocate_layer_id(), "shape", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(content));
  return layer;
}

// A filled rectangle in shape group `group`.
VectorShapeContent tallied_rectangle(double x, std::int32_t group = 0) {
  VectorShapeContent content;
  content.path = kestro::test::path_of({kestro::test::rectangle(x, 2, x + 6, 8, group)});
  content.fill.color = {200, 0, 0};
  return content;
}

// A closed and an open subpath stroked 2 pixels wide about the outline: a PSD shape layer cannot
// hold it, and the writer splits it into a group of a fill and one stroke layer per subpath.
VectorShapeContent tallied_open_strokes(std::int32_t group = 0) {
  VectorShapeContent content;
  content.path = kestro::test::path_of({kestro::test::rectangle(2, 2, 10, 10, group),
                                kestro::test::polygon({{12, 2}, {18, 8}, {12, 10}}, false, group)});
  content.fill.color = {0, 0, 255};
  content.stroke.enabled = true;
  content.stroke.width = 2;
  content.stroke.content.color = {255, 0, 0};
  return content;
}

// A compound layer made of the shapes of the two layers, one part each.
Layer tallied_compound(Document& document, const Layer& a, const Layer& b) {
  const Layer* parts[] = {&a, &b};
  return tallied_shape(document, combine_vector_appearances(parts));
}

// Documents of every kind of record the count knows: plain layers, groups within groups, and
// the layers the writer expands into groups (compound shapes, open subpaths to stroke), alone
// and one inside the other. Each count equals the record count of the written file.
TEST(LayerRecordCount, CountsTheRecordsTheWriterWrites) {
  struct Case {
    const char* name;
    std::function<void(Document&)> build;
  };
  const Case cases[] = {
      {"no layers (written with one)", [](Document&) {}},
      {"pixel layers", [](Document& d) { for (int i = 0; i < 3; ++i) d.add_layer(tallied_pixel_layer(d)); }},
      {"groups within groups",
       [](Document& d) {
         Layer outer(d.allocate_layer_id(), "outer", LayerKind::group);
         Layer inner(d.allocate_layer_id(), "inner", LayerKind::group);
         inner.add_child(tallied_pixel_layer(d));
         outer.add_child(std::move(inner));
         outer.add_child(tallied_pixel_layer(d));
         outer.add_child(Layer(d.allocate_layer_id(), "empty", LayerKind::group));
         d.add_layer(std::move(outer));
         d.add_layer(tallied_pixel_layer(d));
       }},
      {"a plain shape", [](Document& d) { d.add_layer(tallied_shape(d, tallied_rectangle(1))); }},
      {"a compound shape",
       [](Document& d) {
         d.add_layer(
             tallied_compound(d, tallied_shape(d, tallied_rectangle(1)), tallied_shape(d, tallied_rectangle(10))));
       }},
      {"a compound shape of fill opacity 0.5",
       [](Document& d) {
         Layer layer =
             tallied_compound(d, tallied_shape(d, tallied_rectangle(1)), tallied_shape(d, tallied_rectangle(10)));
         layer.set_fill_opacity(0.5f);
         d.add_layer(std::move(layer));
       }},
      {"open subpaths stroked, fill kept",
       [](Document& d) {
         VectorShapeContent content = tallied_open_strokes();
         content.stroke.fill_enabled = true;
         d.add_layer(tallied_shape(d, content));
       }},
      {"open subpaths stroked half opaque, no fill",
       [](Document& d) {
         VectorShapeContent content = tallied_open_strokes();
         content.stroke.fill_enabled = false;
         content.stroke.opacity = 0.5;
         d.add_layer(tallied_shape(d, content));
       }},
      {"open subpaths stroked, fill opacity 0.3, in a group",
       [](Document& d) {
         Layer layer = tallied_shape(d, tallied_open_strokes());
         layer.set_fill_opacity(0.3f);
         Layer group(d.allocate_layer_id(), "group", LayerKind::group);
         group.add_child(std::move(layer));
         d.add_layer(std::move(group));
       }},
      {"open subpaths of a locked shape (written as it is)",
       [](Document& d) {
         Layer layer = tallied_shape(d, tallied_open_strokes());
         layer.metadata()["kestro.vector.lock"] = "unparsed";
         d.add_layer(std::move(layer));
       }},
      {"a compound shape with a part of open subpaths to stroke",
       [](Document& d) {
         d.add_layer(
             tallied_compound(d, tallied_shape(d, tallied_open_strokes()), tallied_shape(d, tallied_rectangle(10))));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document(24, 14, PixelFormat::rgba8());
    c.build(document);
    EXPECT_EQ(layered_record_count(document), records_of_written_file(document));
  }
}

// The writer refuses a document exactly when the count passes the limit, also where a compound
// shape makes the count larger than the layer tree: 7,996 pixel layers and a compound shape of
// two parts (a group of two records and its parts) are 8,000 records and written; one more
// pixel layer is refused. A walk told to stop past a number stops there.
TEST(LayerRecordCount, TheWritersLimitFallsAtTheCount) {
  Document document(4, 4, PixelFormat::rgba8());
  for (int i = 0; i < 7996; ++i) document.add_layer(tallied_pixel_layer(document));
  document.add_layer(tallied_compound(document, tallied_shape(document, tallied_rectangle(0)),
                                    tallied_shape(document, tallied_rectangle(1))));
  EXPECT_EQ(document.layers().size(), 7997u);
  EXPECT_EQ(layered_record_count(document), kLayerRecordLimit);
  EXPECT_EQ(records_of_written_file(document), kLayerRecordLimit);
  document.add_layer(tallied_pixel_layer(document));
  EXPECT_EQ(layered_record_count(document), kLayerRecordLimit + 1);
  for (const bool psb : {false, true}) {
    WriteOptions options;
    options.psb = psb;
    try {
      DocumentIo::write_layered_rgb8(document, options);
      ADD_FAILURE() << "a document of 8,001 records was written";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Photoshop supports at most 8000 layer records, including group boundaries");
    }
  }
  EXPECT_EQ(layered_record_count(document, 10), 11u);
}

}  // namespace
}  // namespace kestro::psd
