// Tests of the raster mask commands.
#include "editor/mask_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// Copies the mask's bytes, so a result kept from before a command can be compared after it. Layer
// 1 must exist and have a mask, as neither is checked here.
std::vector<std::uint8_t> mask_bytes(const Editor& editor) {
  const PixelBuffer& pixels = editor.current.document.find_layer(1)->mask()->pixels;
  return {pixels.data().begin(), pixels.data().end()};
}

TEST(MaskCommands, NewMaskShowsTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::string> selection_commands;
    std::vector<std::uint8_t> expected;  // 4 x 2 canvas, row by row
  };
  // No selection and an empty one are different: the first gives a mask that shows everything, the
  // second one that hides everything. The rectangle covers x 1 and 2 of the second row, which are
  // bytes 5 and 6.
  const Case cases[] = {
      {"no selection", {}, {255, 255, 255, 255, 255, 255, 255, 255}},
      {"select all", {R"({"op":"select_all"})"}, {255, 255, 255, 255, 255, 255, 255, 255}},
      {"empty selection", {R"({"op":"select_all"})", R"({"op":"invert_selection"})"}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"rectangle", {R"({"op":"set_selection","x":1,"y":1,"width":2,"height":1})"}, {0, 0, 0, 0, 0, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(4, 2);
    for (const std::string& command : c.selection_commands) must(*editor, command);
    must(*editor, R"({"op":"add_mask"})");
    const LayerMask& mask = *editor->current.document.find_layer(1)->mask();
    // The mask spans the canvas even when the selection is smaller, and the value outside it is
    // 255 in each case.
    EXPECT_EQ(mask.bounds, (Rect{0, 0, 4, 2}));
    EXPECT_EQ(mask.default_color, 255);
    EXPECT_FALSE(mask.disabled);
    EXPECT_EQ(mask_bytes(*editor), c.expected);
  }
}

TEST(MaskCommands, RefuseWithoutAMaskOrWithOneAlready) {
  auto editor = new_canvas_editor(4, 2);
  for (const char* command : {R"({"op":"remove_mask"})", R"({"op":"invert_mask"})",
                              R"({"op":"set_mask_enabled"})"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(run(*editor, command), "图层没有蒙版。");
  }
  must(*editor, R"({"op":"add_mask"})");
  EXPECT_EQ(run(*editor, R"({"op":"add_mask"})"), "图层已有蒙版。");
  must(*editor, R"({"op":"remove_mask"})");
  EXPECT_FALSE(editor->current.document.find_layer(1)->mask());
}

TEST(MaskCommands, InvertTwiceRestoresAndEnablingTogglesDisabled) {
  auto editor = new_canvas_editor(4, 2);
  // Leaving out y and height selects the full height, so both rows start as 0, 255, 255, 0.
  must(*editor, R"({"op":"set_selection","x":1,"width":2})");
  must(*editor, R"({"op":"add_mask"})");
  const std::vector<std::uint8_t> original = mask_bytes(*editor);
  must(*editor, R"({"op":"invert_mask"})");
  EXPECT_EQ(mask_bytes(*editor), (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
  // The value outside the bounds is inverted along with the pixels; otherwise the mask would be
  // reversed only inside them.
  EXPECT_EQ(editor->current.document.find_layer(1)->mask()->default_color, 0);
  must(*editor, R"({"op":"invert_mask"})");
  EXPECT_EQ(mask_bytes(*editor), original);
  EXPECT_EQ(editor->current.document.find_layer(1)->mask()->default_color, 255);

  must(*editor, R"({"op":"set_mask_enabled","enabled":false})");
  EXPECT_TRUE(editor->current.document.find_layer(1)->mask()->disabled);
  // The snapshot reports the opposite of the stored flag: `disabled` true appears as "maskEnabled"
  // false.
  EXPECT_EQ(snapshot(*editor)["layers"][0]["maskEnabled"], false);
  // Text in place of a boolean is refused; only the presence of an error is checked, not its
  // wording.
  EXPECT_NE(run(*editor, R"({"op":"set_mask_enabled","enabled":"yes"})"), "");
}

}  // namespace
}  // namespace kestro
