// Tests of the snapshot JSON: golden texts, layer types and objects, and invalid UTF-8.
#include "editor/snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_test_support.h"
#include "color/adjustment_layer_metadata.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

using test::must;

// The golden texts include these lists character for character, so adding, renaming or reordering
// an entry in the snapshot needs the same change here.
const std::string kBlendModes =
    R"("blendModes":["normal","multiply","screen","overlay","darken","lighten","colorDodge",)"
    R"("colorBurn","hardLight","softLight","difference","exclusion","hue","saturation","color",)"
    R"("luminosity","linearBurn","linearDodge","subtract","divide","passThrough","vividLight",)"
    R"("linearLight","pinLight","hardMix","darkerColor","lighterColor","dissolve"])";
const std::string kCapabilities =
    R"("capabilities":["select_layer","add_layer","add_group","delete_layer","duplicate_layer",)"
    R"("rename_layer","set_visible","set_opacity","set_blend_mode","set_clipping","set_locked",)"
    R"("move_layer","reorder_layer","move_to_group","ungroup_layer","add_mask","remove_mask",)"
    R"("invert_mask","set_mask_enabled","set_selection","set_ellipse_selection",)"
    R"("set_lasso_selection","clear_selection","select_all","invert_selection","wand","stroke",)"
    R"("paint_mask","clone","heal","filter","fill","clear_pixels","shape","crop","resize",)"
    R"("rotate","flip_layer","scale_layer","transform_layer","adjust","add_adjustment",)"
    R"("set_adjustment","rasterize_layer","merge_down","add_image","place_image",)"
    R"("set_layer_pixels","set_text","put_mask","convert_smart_object","replace_smart_object",)"
    R"("undo","redo","set_saved","mark_dirty","begin_edit","commit_edit","cancel_edit",)"
    R"("psd_import","psd_export","psb_export","render_rgba"])";
// The history limit is 256 * 1024 * 1024 bytes.
const std::string kLimits =
    R"("limits":{"historyBytes":268435456,"maxPixels":64000000,"maxSide":30000})";

TEST(Snapshot, GoldenTextOfANewCanvas) {
  auto editor = new_canvas_editor(2, 1);
  // Compares text, not parsed JSON, so key order and number format count too: the keys are sorted
  // at every level, ids are strings and revisions are numbers. A new canvas starts at revision 1
  // with 0 saved, which is why it is already dirty.
  EXPECT_EQ(snapshot_text(*editor),
            R"({"activeLayerId":"1","bitDepth":8,)" + kBlendModes +
                R"(,"canRedo":false,"canUndo":false,)" + kCapabilities +
                R"(,"dirty":true,"hasEmbeddedProfile":false,"height":1,"layers":[)"
                R"({"adjustmentDrawn":null,"blendMode":"normal","clipping":false,"height":1,"id":"1","locked":false,)"
                R"("mask":false,"maskEnabled":false,"name":"背景","opacity":1.0,"parentId":null,)"
                R"("smartObject":null,"text":null,"type":"pixel","visible":true,"width":2,"x":0,"y":0}],)" +
                kLimits +
                R"(,"pendingEdit":null,"revision":1,"savedRevision":0,"selection":null,)"
                R"("warnings":[],"width":2,"workingColorSpace":"RGB"})");
}

TEST(Snapshot, GoldenTextWithGroupsMasksAndASelection) {
  auto editor = new_canvas_editor(3, 2);
  // Ids follow the order of creation: the background is 1, this group 2 and the later "top" layer
  // 3. The commands below rely on that, and pass ids as numbers although the snapshot prints them
  // as strings.
  must(*editor, R"({"op":"add_group","name":"G"})");
  must(*editor, R"({"op":"move_to_group","layerId":1,"parentId":2})");
  must(*editor, R"({"op":"add_layer","name":"top"})");
  must(*editor, R"({"op":"add_mask","layerId":1})");
  // The expected 0.800000011920929 is 0.8 rounded to single precision and printed as a double.
  must(*editor, R"({"op":"set_opacity","layerId":1,"opacity":0.8})");
  // Only the group is locked, but its child, layer 1, is expected as locked too: the snapshot
  // reports the inherited state.
  must(*editor, R"({"op":"set_locked","layerId":2,"locked":true})");
  must(*editor, R"({"op":"set_selection","width":1,"height":1})");
  // Adds a second pixel apart from the first. The two cannot form one rectangle, so the selection
  // becomes a 3 x 2 mask with two outline loops, each clockwise from its top left corner.
  must(*editor, R"({"op":"set_selection","x":2,"y":1,"width":1,"height":1,"mode":"add"})");
  // Layers come as one flat list with a group ahead of its child, and parentId gives the nesting.
  // The eight commands, counted from revision 1, lead to revision 9.
  EXPECT_EQ(snapshot_text(*editor),
            R"({"activeLayerId":"3","bitDepth":8,)" + kBlendModes +
                R"(,"canRedo":false,"canUndo":true,)" + kCapabilities +
                R"(,"dirty":true,"hasEmbeddedProfile":false,"height":2,"layers":[)"
                R"({"adjustmentDrawn":null,"blendMode":"passThrough","clipping":false,"height":0,"id":"2","locked":true,)"
                R"("mask":false,"maskEnabled":false,"name":"G","opacity":1.0,"parentId":null,)"
                R"("smartObject":null,"text":null,"type":"group","visible":true,"width":0,"x":0,"y":0},)"
                R"({"adjustmentDrawn":null,"blendMode":"normal","clipping":false,"height":2,"id":"1","locked":true,)"
                R"("mask":true,"maskEnabled":true,"name":"背景","opacity":0.800000011920929,)"
                R"("parentId":"2","smartObject":null,"text":null,"type":"pixel","visible":true,)"
                R"("width":3,"x":0,"y":0},)"
                R"({"adjustmentDrawn":null,"blendMode":"normal","clipping":false,"height":2,"id":"3","locked":false,)"
                R"("mask":false,"maskEnabled":false,"name":"top","opacity":1.0,"parentId":null,)"
                R"("smartObject":null,"text":null,"type":"pixel","visible":true,"width":3,"x":0,"y":0}],)" +
                kLimits + R"(,"pendingEdit":null,"revision":9,"savedRevision":0,)"
                R"("selection":{"height":2,"outlineApproximate":false,"outlineLoops":[)"
                R"([{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},{"x":1.0,"y":1.0},{"x":0.0,"y":1.0}],)"
                R"([{"x":2.0,"y":1.0},{"x":3.0,"y":1.0},{"x":3.0,"y":2.0},{"x":2.0,"y":2.0}]],)"
                R"("type":"mask","width":3,"x":0,"y":0},)"
                R"("warnings":[],"width":3,"workingColorSpace":"RGB"})");
}

TEST(Snapshot, EmptyDocumentAndRectangleSelection) {
  auto editor = new_canvas_editor(2, 2);
  // With no layerId the command acts on the active layer, here the sole one, which leaves the
  // document empty.
  must(*editor, R"({"op":"delete_layer"})");
  must(*editor, R"({"op":"select_all"})");
  const json value = snapshot(*editor);
  // The list must be an empty array and not null, whereas the active id does become null.
  EXPECT_EQ(value["layers"], json::array());
  EXPECT_EQ(value["activeLayerId"], nullptr);
  // A plain rectangle carries no loops; its outline follows from its position and size.
  EXPECT_EQ(value["selection"]["outlineLoops"], nullptr);
  EXPECT_EQ(value["selection"]["outlineApproximate"], false);
  EXPECT_EQ(value["selection"]["type"], "rectangle");
}

TEST(Snapshot, LayerTypesAndTheTextObject) {
  auto editor = new_canvas_editor(4, 4);
  Document& document = editor->current.document;
  Layer& background = *document.find_layer(1);
  // This metadata alone is enough to have the pixel layer reported as text.
  background.metadata()["kestro.text"] = "你好";
  background.metadata()["kestro.text.source_block"] = "";
  // The leading space and the unit are there on purpose: the number is still read as 12.5.
  background.metadata()["kestro.text.first_baseline"] = " 12.5px";
  document.add_layer(Layer(2, "shape", PixelBuffer(1, 1, PixelFormat::rgba8())));
  document.find_layer(2)->set_vector_shape(VectorShapeContent{});
  document.add_layer(Layer(3, "adjustment without settings", LayerKind::adjustment));
  // A value that matches no named blend mode must be written as "normal".
  document.find_layer(3)->set_blend_mode(BlendMode(99));

  const json layers = snapshot(*editor)["layers"];
  EXPECT_EQ(layers[0]["type"], "text");
  // Both sides are parsed JSON, so key order does not matter here. Apart from the text and the
  // baseline, the values are what a layer without further text metadata gets; textWidth equals the
  // 4-pixel width of the layer.
  EXPECT_EQ(layers[0]["text"],
            json::parse(R"({"alignment":0,"autoLeading":1.2,"baseline":12.5,"bold":false,"color":"#000000",)"
                        R"("fontFamily":"sans-serif","fontSize":36.0,"imported":false,"italic":false,"text":"你好",)"
                        R"("textWidth":4.0})"));
  EXPECT_EQ(layers[1]["type"], "vector");
  EXPECT_EQ(layers[1]["text"], nullptr);
  // An adjustment kind without settings is reported as an ordinary pixel layer.
  EXPECT_EQ(layers[2]["type"], "pixel");
  EXPECT_EQ(layers[2]["blendMode"], "normal");
}

TEST(Snapshot, SmartObjectAndAdjustmentLayers) {
  auto editor = new_canvas_editor(4, 4);
  Document& document = editor->current.document;
  test::make_smart_object(document, *document.find_layer(1));
  // The reason is handed on as stored, and in this case replaceable and transformable stay true
  // beside it.
  document.find_layer(1)->metadata()["kestro.smart_object.lock"] = "filters";
  Layer adjustment(2, "levels", LayerKind::adjustment);
  // Default settings are enough for the layer to count as an adjustment that is drawn, in contrast
  // to the bare layer of the previous test.
  configure_adjustment_layer(adjustment, AdjustmentSettings{});
  document.add_layer(std::move(adjustment));

  const json layers = snapshot(*editor)["layers"];
  EXPECT_EQ(layers[0]["type"], "smartObject");
  EXPECT_EQ(layers[0]["smartObject"],
            json::parse(R"({"embedded":true,"lockReason":"filters","replaceable":true,)"
                        R"("sourceHeight":4.0,"sourceId":"source-1","sourceWidth":4.0,"transformable":true})"));
  EXPECT_EQ(layers[1]["type"], "adjustment");
  EXPECT_EQ(layers[1]["smartObject"], nullptr);
  EXPECT_EQ(layers[0]["adjustmentDrawn"], nullptr);
  EXPECT_EQ(layers[1]["adjustmentDrawn"], true);
}

// An adjustment layer of a kind the engine does not draw is reported as such, whatever kind
// of adjustment it is; a pixel layer is not an adjustment layer.
TEST(Snapshot, AdjustmentLayersKeptWithoutDrawing) {
  auto editor = new_canvas_editor(4, 4);
  Document& document = editor->current.document;
  const char* const keys[] = {"expA", "vibA", "blwh", "phfl", "grdm", "selc", "mixr", "clrL", "levl"};
  // The new canvas already holds layer 1.
  std::uint64_t id = 2;
  for (const char* key : keys) {
    // No adjustment kind or settings are given, so the type in the snapshot has to come from the
    // block added next.
    Layer kept(id++, key, PixelBuffer{});
    // The block carries just two bytes and no settings are configured, so even "levl" is expected
    // as not drawn, while the configured adjustment layer in the test above is.
    kept.unknown_psd_blocks().push_back(UnknownPsdBlock{key, {0, 1}, false, 0});
    document.add_layer(std::move(kept));
  }
  const json layers = snapshot(*editor)["layers"];
  // Stops the test before the loop if the count is off, since keys[i - 1] would otherwise run past
  // the array. The extra one is the background at index 0.
  ASSERT_EQ(layers.size(), std::size(keys) + 1);
  EXPECT_EQ(layers[0]["type"], "pixel");
  EXPECT_EQ(layers[0]["adjustmentDrawn"], nullptr);
  for (std::size_t i = 1; i < layers.size(); ++i) {
    SCOPED_TRACE(keys[i - 1]);
    EXPECT_EQ(layers[i]["type"], "adjustment");
    EXPECT_EQ(layers[i]["adjustmentDrawn"], false);
  }
}

TEST(Snapshot, MetaNumberFallsBackWhenNoFiniteNumberLeads) {
  struct Case {
    const char* value;  // null: the key is absent
    double expected;
  };
  // A leading number is enough, so "18pt" gives 18, and space, sign and exponent are accepted: "
  // -2e1" is -20, with no lower bound applied. "1e999" overflows a double and falls back like the
  // spelled-out "inf" and "nan".
  const Case cases[] = {{nullptr, 36.0}, {"abc", 36.0}, {"18pt", 18.0}, {"inf", 36.0},
                        {"1e999", 36.0}, {"nan", 36.0}, {" -2e1", -20.0}, {"", 36.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    Layer layer(1, "t", LayerKind::pixel);
    // A null value leaves the key out altogether, which keeps the absent key apart from the empty
    // string.
    if (c.value) layer.metadata()["kestro.text.size"] = c.value;
    EXPECT_EQ(meta_number(layer, "kestro.text.size", 36.0), c.expected);
  }
}

TEST(Snapshot, InvalidUtf8IsWrittenAsReplacementCharacters) {
  auto editor = new_canvas_editor(2, 2);
  // The literal is split because a hex escape takes every hex digit that follows, and "b" would be
  // read as part of it. The byte 0xFF cannot occur in valid UTF-8.
  editor->current.document.find_layer(1)->set_name("a\xff" "b");
  // 0xC3 opens a two-byte sequence that is never completed, so this covers text cut off at its
  // end.
  editor->current.warnings.push_back("\xc3");
  const std::string text = snapshot_text(*editor);
  // EF BF BD is the UTF-8 form of the replacement character U+FFFD; the letters on both sides of
  // the bad byte must survive.
  EXPECT_NE(text.find(R"("name":"a)" "\xEF\xBF\xBD" R"(b")"), std::string::npos);
  EXPECT_NE(text.find(R"("warnings":[")" "\xEF\xBF\xBD" R"("])"), std::string::npos);
  // The replacement happens in the written text; the name in the document keeps its original
  // bytes.
  EXPECT_EQ(editor->current.document.find_layer(1)->name(), "a\xff" "b");
}

}  // namespace
}  // namespace kestro
