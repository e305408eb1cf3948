// Editors that share pixel bands, used on two threads at once through the C interface: a
// clone renders on one thread while the original is edited on another. Each edit copies the
// bands it writes, so the clone's pixels never change under it; undoing every edit brings
// the original's render back byte for byte.
#include "editor/dazo_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

std::uint64_t render_hash_of(DazoEditor* editor) {
  int width = 0, height = 0;
  std::size_t length = 0;
  std::uint8_t* pixels = dazo_editor_render(editor, 0, &width, &height, &length);
  EXPECT_NE(pixels, nullptr) << dazo_editor_last_error();
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < length; ++i) hash = (hash ^ pixels[i]) * 1099511628211ull;
  dazo_editor_free(pixels);
  return hash;
}

bool dispatched(DazoEditor* editor, const std::string& command) {
  return dazo_editor_dispatch(editor, command.c_str()) == 1;
}

TEST(SharedStorageThreads, AClonesRenderIsUntouchedByEditsOfTheOriginal) {
  // 1024 x 1024: 64-row bands of 256 KiB; a gradient fill so every row differs.
  DazoEditor* original = dazo_editor_create(1024, 1024);
  ASSERT_NE(original, nullptr);
  ASSERT_TRUE(dispatched(original, R"({"op":"fill","color":"#808080"})"));
  ASSERT_TRUE(dispatched(original, R"({"op":"stroke","size":300,"color":"#2050d0","points":[{"x":100,"y":100},{"x":900,"y":900}]})"));
  ASSERT_TRUE(dispatched(original, R"({"op":"reset_history"})"));
  DazoEditor* clone = dazo_editor_clone(original);
  ASSERT_NE(clone, nullptr);
  const std::uint64_t before = render_hash_of(clone);

  int edits = 0;
  std::thread editing([&] {
    for (int i = 0; i < 12; ++i) {
      const int x = 60 + 70 * i, y = 80 + 75 * i;
      const std::string heal = R"({"op":"heal","size":20,"sourceX":)" + std::to_string(x) + R"(,"sourceY":)" +
                               std::to_string(y + 40) + R"(,"points":[{"x":)" + std::to_string(x) + R"(,"y":)" +
                               std::to_string(y) + R"(},{"x":)" + std::to_string(x + 40) + R"(,"y":)" +
                               std::to_string(y) + "}]}";
      const std::string stroke = R"({"op":"stroke","size":12,"color":"#ff0000","points":[{"x":)" +
                                 std::to_string(y) + R"(,"y":)" + std::to_string(x) + "}]}";
      edits += dispatched(original, heal) ? 1 : 0;
      edits += dispatched(original, stroke) ? 1 : 0;
    }
  });
  int unchanged = 0;
  for (int i = 0; i < 6; ++i) unchanged += render_hash_of(clone) == before ? 1 : 0;
  editing.join();
  EXPECT_EQ(edits, 24);
  EXPECT_EQ(unchanged, 6);
  EXPECT_NE(render_hash_of(original), before);

  for (int i = 0; i < 24; ++i) ASSERT_TRUE(dispatched(original, R"({"op":"undo"})")) << dazo_editor_last_error();
  EXPECT_EQ(render_hash_of(original), before);
  EXPECT_EQ(render_hash_of(clone), before);
  dazo_editor_close(clone);
  dazo_editor_close(original);
}

}  // namespace
