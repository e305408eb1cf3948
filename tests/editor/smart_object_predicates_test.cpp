// Tests of the smart-object predicates.
#include "editor/smart_object_predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "editor_test_support.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"

namespace kestro {
namespace {

// A 200 x 100 smart object at (30, 40), rebuilt for every case so that changes do not leak from
// one to the next. The layer and source pointers refer to objects held by the document member, so
// a copied Fixture would still point into the one it was copied from.
struct Fixture {
  Document document{100, 100, PixelFormat::rgba8()};
  Layer* layer = nullptr;
  SmartObjectSource* source = nullptr;

  Fixture() {
    document.add_layer(Layer(1, "placed", PixelBuffer(200, 100, PixelFormat::rgba8())));
    layer = document.find_layer(1);
    // The position is set before the conversion, so the smart object is made from a layer already
    // in its final place. The corners used by the cases, 30 to 230 across and 40 to 140 down,
    // match it.
    layer->set_bounds({30, 40, 200, 100});
    source = &test::make_smart_object(document, *layer);
  }
  void set_corners(const SmartObjectCorners& corners) {
    // Reads, changes and stores the placement, so everything but the corners keeps its value. The
    // layer must still have a readable placement, as the optional is dereferenced unchecked.
    SmartObjectPlacement placement = *smart_object_placement_from_layer(*layer);
    placement.transform = corners;
    store_smart_object_placement(*layer, placement);
  }
};

TEST(SmartObjectPredicates, SimpleMeansAnUprightUnmirroredRectangle) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    bool simple;
  };
  const double nan = std::nan("");
  // The two near misses bracket the tolerance: 0.009 passes and 0.02 does not. Rotation and
  // mirroring keep a proper rectangle and differ in corner order; the mirrored case starts at x =
  // 230 and goes left to 30. NaN makes every ordered comparison false, so a test of the form
  // "difference > tolerance" would let it through.
  const Case cases[] = {
      {"converted layer", [](Fixture&) {}, true},
      {"corners off by 0.009", [](Fixture& f) { f.set_corners({30, 40.009, 230, 40, 230.009, 140, 30, 140}); }, true},
      {"rotated by 90 degrees", [](Fixture& f) { f.set_corners({130, 40, 130, 240, 30, 240, 30, 40}); }, false},
      {"mirrored", [](Fixture& f) { f.set_corners({230, 40, 30, 40, 30, 140, 230, 140}); }, false},
      {"corners off by 0.02", [](Fixture& f) { f.set_corners({30, 40.02, 230, 40, 230, 140, 30, 140}); }, false},
      {"not a number", [nan](Fixture& f) { f.set_corners({nan, 40, 230, 40, 230, 140, 30, 140}); }, false},
      {"perspective", [](Fixture& f) {
         SmartObjectPlacement p = *smart_object_placement_from_layer(*f.layer);
         // The second set of corners equals the first, so it is its presence that rules the layer
         // out, not any distortion.
         p.non_affine_transform = p.transform;
         store_smart_object_placement(*f.layer, p);
       }, false},
      {"warped", [](Fixture& f) { f.layer->metadata()["kestro.smart_object.warp"] = serialize_smart_object_warp(SmartObjectWarp{}); }, false},
      {"smart filters", [](Fixture& f) { f.layer->set_smart_filter_stack(SmartFilterStack{}); }, false},
      {"no transform", [](Fixture& f) { f.layer->metadata().erase("kestro.smart_object.transform"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.change(f);
    EXPECT_EQ(simple_smart_object(*f.layer), c.simple);
  }
  // A layer that was never converted has no placement and must give false, not fail.
  EXPECT_FALSE(simple_smart_object(Layer(2, "pixels", PixelBuffer(1, 1, PixelFormat::rgba8()))));
}

TEST(SmartObjectPredicates, ResizableNeedsAnEngineMadeEmbeddedSourceAndNoMask) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    bool resizable;
  };
  // Each case breaks one condition and leaves the rest of the converted layer as it was, so a
  // wrong result points to that condition.
  const Case cases[] = {
      {"converted layer", [](Fixture&) {}, true},
      {"other creator", [](Fixture& f) { f.source->file_creator = "8BIM"; }, false},
      {"linked", [](Fixture& f) { f.source->kind = 1; }, false},
      {"no data", [](Fixture& f) { f.source->data.reset(); }, false},
      {"other file type", [](Fixture& f) { f.source->file_type = "PNGf"; }, false},
      {"source missing", [](Fixture& f) { f.layer->metadata()["kestro.smart_object"] = "other"; }, false},
      {"disabled mask", [](Fixture& f) {
         LayerMask mask;
         mask.bounds = {0, 0, 1, 1};
         mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
         // Even a mask that is switched off prevents resizing.
         mask.disabled = true;
         f.layer->set_mask(mask);
       }, false},
      {"not simple", [](Fixture& f) { f.set_corners({230, 40, 30, 40, 30, 140, 230, 140}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.change(f);
    EXPECT_EQ(resizable_smart_object(f.document, *f.layer), c.resizable);
  }
}

}  // namespace
}  // namespace kestro
