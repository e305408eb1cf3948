// Tests of the layer commands: each op's effect and errors, the lock gate, regrouping and
// duplication.
#include "editor/layer_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor_test_support.h"
#include "host_editor.h"
#include "model/layer_builders.h"
#include "model/layer_locks.h"
#include "model/photoshop_layer_id.h"
#include "model/smart_filter_effects_store.h"
#include "model/smart_filter_stack.h"

namespace kestro {
namespace {

using test::must;
using test::run;
using test::tree_text;

// The id must exist: the result of find_layer is dereferenced unchecked. The reference points into
// the editor's document, so it is for reading right after a command.
const Layer& layer_of(const Editor& editor, std::uint64_t id) {
  return *editor.current.document.find_layer(id);
}

struct LayerCase {
  const char* name;
  std::vector<std::string> setup;  // run first on a new 8 x 8 canvas whose layer 1 is active
  std::string command;
  std::string error;               // empty: the command succeeds
  std::function<void(const Editor&)> check;  // on success
};

// Every case gets its own editor, so ids start again: the canvas layer is 1 and the layers that
// setup adds are 2, 3 and so on. A refused command must return the exact error text and leave the
// snapshot as it was.
void run_cases(const std::vector<LayerCase>& cases) {
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(8, 8);
    for (const std::string& command : c.setup) must(*editor, command);
    // Taken after setup, so the comparison below covers the tested command alone.
    const std::string before = snapshot_text(*editor);
    EXPECT_EQ(run(*editor, c.command), c.error);
    if (c.error.empty()) {
      // A case may pass nullptr when success is all it asks for; calling an empty std::function
      // would throw.
      if (c.check) c.check(*editor);
    } else {
      EXPECT_EQ(snapshot_text(*editor), before);
    }
  }
}

const std::string kAddLayer = R"({"op":"add_layer"})";
const std::string kAddGroup = R"({"op":"add_group"})";
// Names layer 1 outright, so it locks that layer whichever one is active; the commands without a
// layerId act on the active layer.
const std::string kLock1 = R"({"op":"set_locked","layerId":1,"locked":true})";

TEST(LayerCommands, PropertiesAndAdditions) {
  run_cases({
      {"add_layer on top, active, transparent", {}, kAddLayer, "", [](const Editor& e) {
         // tree_text lists layers bottom to top, so the last one written is the top one, and
         // square brackets hold a group's children.
         EXPECT_EQ(tree_text(e.current.document.layers()), "1 2");
         EXPECT_EQ(layer_of(e, 2).name(), "新图层");
         EXPECT_EQ(layer_of(e, 2).bounds(), (Rect{0, 0, 8, 8}));
         EXPECT_EQ(test::active_id(e), 2u);
       }},
      {"add_layer named", {}, R"({"op":"add_layer","name":"A"})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 2).name(), "A"); }},
      {"add_layer with a bad name type", {}, R"({"op":"add_layer","name":5})",
       "参数必须为文本：name", nullptr},
      {"add_group passes through", {}, kAddGroup, "", [](const Editor& e) {
         EXPECT_EQ(layer_of(e, 2).name(), "分组");
         EXPECT_EQ(layer_of(e, 2).kind(), LayerKind::group);
         EXPECT_EQ(layer_of(e, 2).blend_mode(), BlendMode::passThrough);
         EXPECT_EQ(test::active_id(e), 2u);
       }},
      {"rename to empty", {}, R"({"op":"rename_layer","name":""})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 1).name(), ""); }},
      {"rename without name", {}, R"({"op":"rename_layer"})",
       "缺少参数：name", nullptr},
      {"hide", {}, R"({"op":"set_visible","visible":false})", "",
       [](const Editor& e) { EXPECT_FALSE(layer_of(e, 1).visible()); }},
      {"opacity, as the byte a file keeps", {}, R"({"op":"set_opacity","opacity":0.5})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 1).opacity(), 128 / 255.0f); }},
      {"opacity out of range", {}, R"({"op":"set_opacity","opacity":1.5})", "参数超出范围：opacity",
       nullptr},
      {"blend mode", {}, R"({"op":"set_blend_mode","blendMode":"multiply"})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 1).blend_mode(), BlendMode::multiply); }},
      {"blend names are case-sensitive", {}, R"({"op":"set_blend_mode","blendMode":"Normal"})",
       "暂不支持该混合模式。", nullptr},
      {"pass-through on a pixel layer", {}, R"({"op":"set_blend_mode","blendMode":"passThrough"})",
       "穿透混合仅适用于分组。", nullptr},
      {"clipping onto the layer below", {kAddLayer}, R"({"op":"set_clipping","clipping":true})", "",
       [](const Editor& e) { EXPECT_TRUE(layer_of(e, 2).clipped()); }},
      {"clipping the bottom layer", {}, R"({"op":"set_clipping","clipping":true})",
       "剪贴图层下方需要可用的像素或分组基础图层。", nullptr},
      {"unclipping is always accepted", {}, R"({"op":"set_clipping","clipping":false})", "", nullptr},
      {"lock and unlock", {kLock1}, R"({"op":"set_locked","locked":false})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 1).lock_flags(), 0u); }},
      {"missing layer", {}, R"({"op":"set_visible","layerId":99,"visible":true})", "图层不存在。",
       nullptr},
      {"bad layer id", {}, R"({"op":"set_visible","layerId":-1,"visible":true})", "图层 ID 无效。",
       nullptr},
  });
}

// Fractions round half away from zero: y -2.5 becomes -3 and index 1.5 becomes 2. An index counts
// from the bottom and is the layer's place once it has moved: taking 1 out of "1 2 3" and putting
// it at 2 gives "2 3 1". With two layers the highest index is therefore 1, and 2 is refused.
TEST(LayerCommands, TreeChanges) {
  run_cases({
      {"delete re-chooses the active layer", {kAddLayer}, R"({"op":"delete_layer"})", "",
       [](const Editor& e) {
         EXPECT_EQ(tree_text(e.current.document.layers()), "1");
         EXPECT_EQ(test::active_id(e), 1u);
       }},
      {"duplicate goes above its source", {kAddLayer}, R"({"op":"duplicate_layer","layerId":1})", "",
       [](const Editor& e) {
         // The copy takes the next free id, 3, but sits straight above its source, below layer 2.
         EXPECT_EQ(tree_text(e.current.document.layers()), "1 3 2");
         EXPECT_EQ(layer_of(e, 3).name(), "背景 副本");
         EXPECT_EQ(test::active_id(e), 3u);
         // Photoshop layer ids are numbered apart from the editor's own: the copy is layer 3 in
         // the tree but has Photoshop id 1.
         EXPECT_EQ(photoshop_layer_id(layer_of(e, 3)), 1u);
       }},
      {"move", {}, R"({"op":"move_layer","x":3,"y":-2.5})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 1).bounds(), (Rect{3, -3, 8, 8})); }},
      {"move too far", {}, R"({"op":"move_layer","x":60000.6})", "参数超出范围：x", nullptr},
      {"transform keeping the size moves", {}, R"({"op":"transform_layer","x":1,"y":2})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 1).bounds(), (Rect{1, 2, 8, 8})); }},
      {"transform resamples, then moves", {}, R"({"op":"transform_layer","x":1,"width":4})", "",
       [](const Editor& e) {
         // Fields left out of the command keep their present values, here y 0 and height 8.
         EXPECT_EQ(layer_of(e, 1).bounds(), (Rect{1, 0, 4, 8}));
         // The pixels must shrink along with the bounds, or the buffer would no longer fit the
         // rectangle it is drawn in.
         EXPECT_EQ(layer_of(e, 1).pixels().width(), 4);
       }},
      {"reorder to the bottom", {kAddLayer, kAddLayer}, R"({"op":"reorder_layer","index":0})", "",
       [](const Editor& e) { EXPECT_EQ(tree_text(e.current.document.layers()), "3 1 2"); }},
      {"reorder rounds half away from zero", {kAddLayer, kAddLayer},
       R"({"op":"reorder_layer","layerId":1,"index":1.5})", "",
       [](const Editor& e) { EXPECT_EQ(tree_text(e.current.document.layers()), "2 3 1"); }},
      {"reorder past the top", {kAddLayer}, R"({"op":"reorder_layer","index":2})", "参数超出范围：index",
       nullptr},
      {"only child accepts index 0", {}, R"({"op":"reorder_layer","index":0})", "", nullptr},
      {"into a group, on top of its children",
       {kAddGroup, kAddLayer, R"({"op":"move_to_group","layerId":3,"parentId":2})"},
       R"({"op":"move_to_group","layerId":1,"parentId":"2"})", "", [](const Editor& e) {
         // The parent id is accepted as the text "2" as well as a number, and the moved layer goes
         // last in the list, which is the top of the group.
         EXPECT_EQ(tree_text(e.current.document.layers()), "2[3 1]");
         // Regrouping layer 1 leaves the active layer alone: 3 was active from its creation and
         // stays so.
         EXPECT_EQ(test::active_id(e), 3u);
       }},
      {"out to the top of the root", {kAddGroup, R"({"op":"move_to_group","layerId":1,"parentId":2})"},
       R"({"op":"move_to_group","layerId":1,"parentId":null})", "",
       [](const Editor& e) { EXPECT_EQ(tree_text(e.current.document.layers()), "2[] 1"); }},
      {"root layer without parent goes on top", {kAddLayer}, R"({"op":"move_to_group","layerId":1})", "",
       [](const Editor& e) { EXPECT_EQ(tree_text(e.current.document.layers()), "2 1"); }},
      {"into itself", {kAddGroup}, R"({"op":"move_to_group","parentId":2})", "分组目标无效或产生循环。",
       nullptr},
      {"into a pixel layer", {kAddLayer}, R"({"op":"move_to_group","layerId":1,"parentId":2})",
       "分组目标无效或产生循环。", nullptr},
      {"into its own descendant", {kAddGroup, kAddGroup, R"({"op":"move_to_group","layerId":3,"parentId":2})"},
       R"({"op":"move_to_group","layerId":2,"parentId":3})", "分组目标无效或产生循环。", nullptr},
      {"into a locked group", {kAddGroup, R"({"op":"set_locked","locked":true})"},
       R"({"op":"move_to_group","layerId":1,"parentId":2})", "目标分组已锁定。", nullptr},
      {"ungroup", {kAddGroup, kAddLayer, R"({"op":"move_to_group","layerId":3,"parentId":2})",
                   R"({"op":"move_to_group","layerId":1,"parentId":2})"},
       R"({"op":"ungroup_layer","layerId":2})", "",
       [](const Editor& e) { EXPECT_EQ(tree_text(e.current.document.layers()), "3 1"); }},
      {"ungroup the active group: the top-most of its layers is active",
       {kAddGroup, kAddLayer, R"({"op":"move_to_group","layerId":3,"parentId":2})",
        R"({"op":"move_to_group","layerId":1,"parentId":2})", R"({"op":"select_layer","layerId":2})"},
       R"({"op":"ungroup_layer","layerId":2})", "",
       [](const Editor& e) {
         // The children take the group's place in the root and keep their order, so "2[3 1]"
         // becomes "3 1".
         EXPECT_EQ(tree_text(e.current.document.layers()), "3 1");
         EXPECT_EQ(test::active_id(e), 1u);  // the list runs bottom to top
       }},
      {"ungroup a pixel layer", {}, R"({"op":"ungroup_layer"})", "请选择分组。", nullptr},
  });
}

// The cases fix the order of the checks: a target must be found first, then its lock is tested,
// and only then is the op looked up. So "paint" gives three different errors, depending on whether
// there is no layer, a locked one or an unlocked one. Showing, hiding and duplicating pass the
// gate. In the last case layer 1 has no lock of its own; the locked group around it is enough.
TEST(LayerCommands, FullLockGate) {
  run_cases({
      {"locked layer can be shown", {kLock1}, R"({"op":"set_visible","visible":false})", "", nullptr},
      {"locked layer can be duplicated, locked too", {kLock1}, R"({"op":"duplicate_layer"})", "",
       [](const Editor& e) { EXPECT_EQ(layer_of(e, 2).lock_flags(), kLockAll); }},
      {"locked layer refuses renaming", {kLock1}, R"({"op":"rename_layer","name":"x"})", "图层已锁定。",
       nullptr},
      {"locked layer refuses deletion", {kLock1}, R"({"op":"delete_layer"})", "图层已锁定。", nullptr},
      {"locked layer refuses unknown ops too", {kLock1}, R"({"op":"paint"})", "图层已锁定。", nullptr},
      {"unknown op", {}, R"({"op":"paint"})", "未实现的编辑命令：paint", nullptr},
      {"unknown op without a target", {R"({"op":"delete_layer"})"}, R"({"op":"paint"})", "请先选择图层。",
       nullptr},
      {"locked group locks its children",
       {kAddGroup, R"({"op":"move_to_group","layerId":1,"parentId":2})", R"({"op":"set_locked","locked":true})"},
       R"({"op":"rename_layer","layerId":1,"name":"x"})", "图层已锁定。", nullptr},
  });
}

TEST(LayerCommands, MovingAGroupMovesItsSubtreeUnlessOneIsPositionLocked) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, kAddGroup);
  // Added with no selection, the mask covers the whole canvas, so its bounds start equal to the
  // layer's and can be compared with them after the move.
  must(*editor, R"({"op":"add_mask","layerId":1})");
  must(*editor, R"({"op":"move_to_group","layerId":1,"parentId":2})");
  must(*editor, R"({"op":"move_layer","layerId":2,"x":2,"y":1})");
  EXPECT_EQ(layer_of(*editor, 1).bounds(), (Rect{2, 1, 8, 8}));
  // The mask has bounds of its own; if the move left them behind, the mask would hide the wrong
  // part of the layer.
  EXPECT_EQ(layer_of(*editor, 1).mask()->bounds, (Rect{2, 1, 8, 8}));

  // A position lock alone passes the full-lock gate but not the move.
  set_layer_locks_position(*editor->current.document.find_layer(1), true);
  must(*editor, R"({"op":"rename_layer","layerId":1,"name":"moved"})");
  const std::string before = snapshot_text(*editor);
  // The command names group 2, which is not locked itself. The position lock on its child 1 is
  // enough to refuse the whole move.
  EXPECT_EQ(run(*editor, R"({"op":"move_layer","layerId":2,"x":5})"), "图层位置已锁定。");
  // An unchanged snapshot shows that no part of the subtree was left shifted.
  EXPECT_EQ(snapshot_text(*editor), before);
}

TEST(LayerCommands, DuplicatingAGroupGivesEveryDescendantANewId) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, kAddGroup);
  must(*editor, kAddGroup);
  // The two regroupings nest layer 1 in group 3 and group 3 in group 2, so the copy has to
  // renumber three levels.
  must(*editor, R"({"op":"move_to_group","layerId":3,"parentId":2})");
  must(*editor, R"({"op":"move_to_group","layerId":1,"parentId":3})");
  must(*editor, R"({"op":"duplicate_layer","layerId":2})");
  // New ids are given parent first: the copy of 2 is 4, that of 3 is 5 and that of 1 is 6. The
  // originals keep theirs.
  EXPECT_EQ(tree_text(editor->current.document.layers()), "2[3[1]] 4[5[6]]");
  // Only the outermost copy gets the suffix; the layers inside it keep their names.
  EXPECT_EQ(layer_of(*editor, 4).name(), "分组 副本");
  EXPECT_EQ(layer_of(*editor, 5).name(), "分组");
  EXPECT_EQ(layer_of(*editor, 6).name(), "背景");
  // Photoshop ids follow the same parent-first order: the outer copy has 1 and the innermost 3.
  EXPECT_EQ(photoshop_layer_id(layer_of(*editor, 4)), 1u);
  EXPECT_EQ(photoshop_layer_id(layer_of(*editor, 6)), 3u);
  EXPECT_EQ(test::active_id(*editor), 4u);
}

// A file keeps a layer's opacity as a byte, the nearest to opacity x 255; the layer holds and
// the snapshot shows what that byte reads back as, byte / 255.
TEST(LayerCommands, OpacityIsTheByteAFileKeeps) {
  // The pairs sit close to the rounding limits: 0.001 x 255 = 0.255 gives 0 and 0.002 x 255 = 0.51
  // gives 1, while 0.998 x 255 = 254.49 gives 254 and 0.999 x 255 = 254.745 gives 255. Truncation
  // would fail several of them, such as 0.61, where 155.55 must become 156.
  const struct {
    double sent;
    int byte;
  } cases[] = {{0.39, 99},  {0.5, 128},   {0.61, 156},  {0.001, 0}, {0.002, 1},
               {0.998, 254}, {0.999, 255}, {1.0, 255},   {0.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    auto editor = new_canvas_editor(4, 4);
    // std::to_string writes six decimals, enough for every value in the table.
    must(*editor, R"({"op":"set_opacity","opacity":)" + std::to_string(c.sent) + "}");
    // The quotient is formed in float, as the layer holds it, so exact equality is right here.
    EXPECT_EQ(layer_of(*editor, 1).opacity(), float(c.byte) / 255.0f);
    // The float quotient is widened to double only afterwards; dividing in double would give a
    // slightly different number and the comparison would fail.
    EXPECT_EQ(snapshot(*editor)["layers"][0]["opacity"].get<double>(), double(float(c.byte) / 255.0f));
  }
  // A batch sets it the same way.
  auto editor = new_canvas_editor(4, 4);
  must(*editor, R"({"op":"batch","commands":[{"op":"set_opacity","opacity":0.39}]})");
  EXPECT_EQ(layer_of(*editor, 1).opacity(), 99 / 255.0f);
}

// Grey 209 at opacity 0.61 over black is 127.49 with the opacity as sent, and 127.86 with the
// byte the file keeps (156 / 255); a posterize of two levels above turns that into black or
// white. The document renders white, as it does when written and opened again.
TEST(LayerCommands, OpacityRendersAsTheWrittenFileDoes) {
  test::HostEditor editor(4, 4);
  ASSERT_EQ(editor.send(R"({"op":"fill","color":"#000000"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"add_layer"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"fill","layerId":2,"color":"#d1d1d1"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"set_opacity","layerId":2,"opacity":0.61})"), "");
  // The adjustment lands above layer 2, the active one. The two greys lie on either side of 127.5,
  // the middle of the range, so a small difference in opacity flips every pixel.
  ASSERT_EQ(editor.send(R"({"op":"add_adjustment","kind":"posterize","levels":2})"), "");
  const test::HostImage render = editor.render();
  // 4 x 4 pixels of 4 bytes; without this check an empty render would pass the loop below.
  ASSERT_EQ(render.rgba.size(), 64u);
  for (std::size_t i = 0; i < render.rgba.size(); ++i) EXPECT_EQ(render.rgba[i], 255) << i;
  test::HostEditor reopened(editor.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  // Compares width, height and every byte.
  EXPECT_EQ(reopened.render(), render);
  // Taken by position, with index 1 the second layer from the bottom, so the test does not depend
  // on the ids given on opening.
  EXPECT_EQ(reopened.document().layers()[1].opacity(), 156 / 255.0f);
}

// An adjustment layer adjusts all of the canvas, and a file keeps no other place for it (an
// adjustment layer opened from a file covers the canvas): moving one moves its mask alone.
// Red under an inverting adjustment whose mask shows its top-left quarter; moved by (4, 4),
// the mask's shown quarter lies bottom right and the rest of the canvas is outside the mask,
// which shows the adjustment there too: all of the canvas turns cyan, also when the document
// is written and opened again.
TEST(LayerCommands, MovingAnAdjustmentLayerMovesOnlyItsMask) {
  test::HostEditor made(8, 8);
  ASSERT_EQ(made.send(R"({"op":"fill","color":"#ff0000"})"), "");
  ASSERT_EQ(made.send(R"({"op":"add_adjustment","kind":"invert"})"), "");
  // add_mask takes its shape from the selection, so this must come first; the selection is cleared
  // again once the mask exists.
  ASSERT_EQ(made.send(R"({"op":"set_selection","x":0,"y":0,"width":4,"height":4})"), "");
  ASSERT_EQ(made.send(R"({"op":"add_mask","layerId":2})"), "");
  ASSERT_EQ(made.send(R"({"op":"clear_selection"})"), "");
  // Goes through a file so that the layer under test has the bounds that opening gives it, checked
  // below to be the whole canvas.
  test::HostEditor opened(made.write_psd());
  ASSERT_TRUE(opened.is_open()) << opened.open_error();
  const Layer& adjustment = opened.document().layers().back();
  ASSERT_EQ(adjustment.kind(), LayerKind::adjustment);
  EXPECT_EQ(adjustment.bounds(), (Rect{0, 0, 8, 8}));
  const std::string id = std::to_string(adjustment.id());

  ASSERT_EQ(opened.send(R"({"op":"move_layer","layerId":)" + id + R"(,"x":4,"y":4})"), "");
  const Layer& moved = *opened.document().find_layer(adjustment.id());
  EXPECT_EQ(moved.bounds(), (Rect{0, 0, 8, 8}));
  ASSERT_TRUE(moved.mask());
  // The mask keeps its 8 x 8 size and now reaches from 4 to 12, past the canvas edge. The quarter
  // it showed at 0 to 3 lies at 4 to 7.
  EXPECT_EQ(moved.mask()->bounds, (Rect{4, 4, 8, 8}));
  const test::HostImage render = opened.render();
  ASSERT_EQ(render.rgba.size(), 256u);
  for (std::size_t i = 0; i < render.rgba.size(); i += 4) {
    // Inverting red (255, 0, 0) gives (0, 255, 255), and alpha stays 255. The bytes are widened to
    // int so that a failure prints numbers instead of characters.
    EXPECT_EQ((std::vector<int>{render.rgba[i], render.rgba[i + 1], render.rgba[i + 2], render.rgba[i + 3]}),
              (std::vector<int>{0, 255, 255, 255}))
        << "pixel " << i / 4;
  }
  test::HostEditor reopened(opened.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  EXPECT_EQ(reopened.render(), render);
}

// A smart-filter record that can be copied under a new instance id.
SmartFilterEffectsRecord filter_record(const std::string& uuid) {
  SmartFilterEffectsRecord record;
  record.uuid = uuid;
  record.raw_uuid = uuid;
  record.raw = std::make_shared<const std::vector<std::uint8_t>>(16, 1);
  // Matches the size of `raw`, which is 16 bytes of value 1.
  record.body_length = 16;
  return record;
}

// The copy shares the embedded source but needs its own placed id, and stored filter results are
// found by that id. So they must be copied under the new id too, and a layer whose filter stack
// has no stored results cannot be duplicated.
TEST(LayerCommands, DuplicatingASmartObjectMakesANewInstanceOfTheSameSource) {
  struct LayerCase {
    const char* name;
    bool filter_stack;
    bool filter_record;
    std::string error;
  };
  const LayerCase cases[] = {
      {"no smart filters", false, false, ""},
      {"filter results copied", true, true, ""},
      {"filter results missing", true, false, "智能对象滤镜缓存不完整，暂不能复制此图层。"},
  };
  for (const LayerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(8, 8);
    Document& document = editor->current.document;
    test::make_smart_object(document, *document.find_layer(1));
    if (c.filter_stack) document.find_layer(1)->set_smart_filter_stack(SmartFilterStack{});
    if (c.filter_record) {
      SmartFilterEffectsBlock block;
      block.key = "FEid";
      // The record must carry the placed id of layer 1, or duplication would find no results for
      // it and refuse.
      block.records.push_back(filter_record("placed-1"));
      document.metadata().smart_filter_effects.add_block(std::move(block));
    }
    EXPECT_EQ(run(*editor, R"({"op":"duplicate_layer"})"), c.error);
    // A refused duplicate leaves no layer 2 to look at.
    if (!c.error.empty()) continue;
    const Layer& copy = layer_of(*editor, 2);
    EXPECT_EQ(smart_object_source_uuid(copy), "source-1");
    const std::string placed = smart_object_placed_uuid(copy);
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(placed.size(), 36u);
    // Looks up the new id: a record must be there when the original had one, and none may appear
    // when it had none.
    EXPECT_EQ(editor->current.document.metadata().smart_filter_effects.find_unique(placed) != nullptr,
              c.filter_record);
  }
}

}  // namespace
}  // namespace kestro
