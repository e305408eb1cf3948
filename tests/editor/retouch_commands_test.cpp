// Tests of "clone" and "heal", sent as a host sends them.
#include "editor/retouch_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/dazo_editor.h"
#include "editor_test_support.h"
#include "host_editor.h"

namespace kestro {
namespace {

using test::HostEditor;

// Fills the first layer with `left` for x < split and `right` from there on.
void two_halves(HostEditor& host, int split, EditColor left, EditColor right) {
  Document& document = host.document();
  PixelBuffer pixels(document.width(), document.height(), PixelFormat::rgba8());
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const EditColor c = x < split ? left : right;
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  host.layer().set_pixels(pixels);
}

// Everything a failing command must leave as it was: the snapshot text, the revisions, the
// history and the pixels.
struct EditorImage {
  std::string snapshot;
  std::uint64_t revision, next_revision, saved_revision;
  std::size_t undo, redo;
  std::vector<std::uint8_t> bytes;

  explicit EditorImage(HostEditor& host) {
    Editor& editor = host.editor();
    DazoEditor* handle = reinterpret_cast<DazoEditor*>(&editor);
    char* text = dazo_editor_snapshot(handle);
    snapshot = text;
    dazo_editor_free(text);
    revision = editor.current.revision;
    next_revision = editor.next_revision;
    saved_revision = editor.saved_revision;
    undo = editor.undo.size();
    redo = editor.redo.size();
    bytes = host.bytes();
  }
  bool operator==(const EditorImage&) const = default;
};

TEST(CloneCommand, CompositesTheSourceOverTheLayer) {
  const EditColor red{200, 40, 10, 255}, blue{10, 20, 30, 255};
  const EditColor clear_red{200, 40, 10, 0}, clear_blue{10, 20, 30, 0};
  struct Case {
    const char* name;
    EditColor source, target;
    double opacity;
    std::uint32_t locks;
    EditColor expected;
  };
  const Case cases[] = {
      {"opaque over opaque", red, blue, 1.0, 0, red},
      // Mask 128: each channel mixes 128/255 of the source in.
      {"half strength", red, blue, 0.5, 0, {105, 30, 20, 255}},
      {"transparent source keeps the target", clear_red, blue, 1.0, 0, blue},
      {"transparent over transparent", clear_red, clear_blue, 1.0, 0, {0, 0, 0, 0}},
      {"opaque over transparent", red, clear_blue, 0.5, 0, {200, 40, 10, 128}},
      {"transparency lock keeps alpha 0", red, clear_blue, 0.5, 1, {200, 40, 10, 0}},
      {"transparency lock keeps alpha 100", red, {10, 20, 30, 100}, 1.0, 1, {200, 40, 10, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostEditor host(40, 20);
    two_halves(host, 20, c.source, c.target);
    host.layer().set_lock_flags(c.locks);
    ASSERT_EQ(host.send(R"({"op":"clone","points":[{"x":30,"y":10}],"size":9,"opacity":)" +
                        std::to_string(c.opacity) + R"(,"sourceX":10,"sourceY":10})"),
              "");
    // A hard dab of size 9 has radius 4 (9 / 2 in integer division): it takes the pixels
    // whose centres lie within 4 of (30, 10).
    for (int y = 4; y < 16; ++y) {
      for (int x = 24; x < 36; ++x) {
        const double dx = x + 0.5 - 30, dy = y + 0.5 - 10;
        ASSERT_EQ(host.at(x, y), dx * dx + dy * dy <= 16 ? c.expected : c.target) << x << "," << y;
      }
    }
  }
}

TEST(CloneCommand, SelectionAndSoftnessShapeTheStrokeMask) {
  HostEditor host(60, 30);
  two_halves(host, 30, {255, 255, 255, 255}, {0, 0, 0, 255});
  ASSERT_EQ(host.send(R"({"op":"set_selection","x":40,"y":0,"width":60,"height":30})"), "");
  ASSERT_EQ(host.send(R"({"op":"clone","points":[{"x":40,"y":15.5}],"size":20,"softness":100,)"
                      R"("sourceX":10,"sourceY":15.5})"),
            "");
  // Left of the selection nothing changes; inside it the white source fades linearly from
  // the dab's centre (t = 0.05 at the first pixel) to its rim.
  for (int x = 30; x < 40; ++x) EXPECT_EQ(host.at(x, 15), (EditColor{0, 0, 0, 255})) << x;
  EXPECT_EQ(host.at(40, 15).r, 242);  // t = 0.05: mask round(0.95 x 255)
  EXPECT_EQ(host.at(44, 15).r, 140);  // t = 0.45
  EXPECT_EQ(host.at(49, 15).r, 13);   // t = 0.95
  EXPECT_EQ(host.at(50, 15), (EditColor{0, 0, 0, 255}));
}

TEST(HealCommand, SpotHealRestoresAFlatColourAndKeepsAlpha) {
  HostEditor host(60, 50);
  const EditColor flat{120, 150, 90, 200};
  two_halves(host, 60, flat, flat);
  // A dark 3 x 3 blemish.
  for (int y = 24; y < 27; ++y) {
    for (int x = 30; x < 33; ++x) {
      std::uint8_t* p = host.layer().pixels().pixel(x, y);
      p[0] = p[1] = p[2] = 20;
    }
  }
  ASSERT_EQ(host.send(R"({"op":"heal","points":[{"x":30,"y":25},{"x":33,"y":26}],"size":10,"softness":30})"), "");
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 60; ++x) {
      const EditColor c = host.at(x, y);
      ASSERT_LE(std::abs(c.r - flat.r), 1) << x << "," << y;
      ASSERT_LE(std::abs(c.g - flat.g), 1) << x << "," << y;
      ASSERT_LE(std::abs(c.b - flat.b), 1) << x << "," << y;
      ASSERT_EQ(c.a, flat.a) << x << "," << y;
    }
  }
}

// The largest difference of a channel between 4-neighbours where `pair_counts` says so.
template <typename PairCounts>
int largest_step(const PixelBuffer& pixels, int x0, int y0, int x1, int y1, PairCounts pair_counts) {
  int largest = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        if (nx >= x1 || ny >= y1 || !pair_counts(x, y, nx, ny)) continue;
        for (int c = 0; c < 3; ++c) {
          largest = std::max(largest, std::abs(pixels.pixel(x, y)[c] - pixels.pixel(nx, ny)[c]));
        }
      }
    }
  }
  return largest;
}

// Heals (and, to show what a seam looks like, clones) a stroke across the dark lower part of
// a photo from a brighter, bluer part. The largest step between a changed pixel and an
// unchanged neighbour must stay within the largest step the photo itself has between
// neighbours around the stroke and around its source.
TEST(HealCommand, HealingFromASampleLeavesNoSeamOnAPhoto) {
  std::ifstream in(std::string(DAZO_CORPUS_DIR) + "/psd-tools/adjustments/invert_rgb.psd", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  const auto seam_after = [&](const char* op, int& local_variation) {
    DazoEditor* handle = dazo_editor_open_psd(bytes.data(), bytes.size());
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return -1;
    Editor& editor = *reinterpret_cast<Editor*>(handle);
    // Layer 1, "orion", lies at (-5, -2): layer pixel (x, y) is document pixel (x - 5, y - 2).
    const PixelBuffer before = editor.current.document.find_layer(1)->pixels();
    const std::string command = std::string(R"({"op":")") + op +
        R"(","layerId":1,"points":[{"x":40,"y":160},{"x":70,"y":165}],"size":16,)"
        R"("sourceX":100,"sourceY":90})";
    EXPECT_EQ(dazo_editor_dispatch(handle, command.c_str()), 1) << dazo_editor_last_error();
    const PixelBuffer after = editor.current.document.find_layer(1)->pixels();
    dazo_editor_close(handle);
    const auto changed = [&](int x, int y) { return std::memcmp(before.pixel(x, y), after.pixel(x, y), 4) != 0; };
    const auto everywhere = [](int, int, int, int) { return true; };
    // The stroke's working area, in layer pixels, and the same area at the sample offset.
    local_variation = std::min(largest_step(before, 36, 153, 86, 178, everywhere),
                               largest_step(before, 96, 83, 146, 108, everywhere));
    return largest_step(after, 0, 0, after.width(), after.height(),
                        [&](int x, int y, int nx, int ny) { return changed(x, y) != changed(nx, ny); });
  };
  int local_variation = 0;
  const int heal_seam = seam_after("heal", local_variation);
  const int clone_seam = seam_after("clone", local_variation);
  std::printf("invert_rgb.psd: heal seam %d, clone seam %d, local variation %d\n", heal_seam,
              clone_seam, local_variation);
  EXPECT_GE(heal_seam, 0);
  EXPECT_LE(heal_seam, local_variation);
  EXPECT_GT(clone_seam, local_variation);
}

TEST(RetouchCommands, RefusalsLeaveTheEditorUnchanged) {
  struct Case {
    std::string command;
    std::string error;
  };
  const Case cases[] = {
      {R"({"op":"clone","points":[{"x":20,"y":10}],"sourceX":5})", "仿制图章需要先设置取样点。"},
      {R"({"op":"clone","points":[{"x":20,"y":10}],"sourceY":5})", "仿制图章需要先设置取样点。"},
      {R"({"op":"clone","points":[{"x":20,"y":10}]})", "仿制图章需要先设置取样点。"},
      // The stroke is tested before the sample point.
      {R"({"op":"clone","points":[{"x":-50,"y":10}]})", "笔迹未覆盖图层像素。"},
      {R"({"op":"heal","points":[{"x":20,"y":300}]})", "笔迹未覆盖图层像素。"},
      {R"({"op":"clone","points":[{"x":20,"y":10}],"sourceX":500,"sourceY":10})",
       "取样点或笔迹未覆盖可修复像素。"},
      {R"({"op":"heal","points":[{"x":20,"y":10}],"size":100})", "当前修复区域周围没有可用的取样区域。"},
      {R"({"op":"heal","points":[{"x":20,"y":10}],"opacity":2})", "参数超出范围：opacity"},
      {R"({"op":"heal","points":[]})", "笔迹/路径点数量无效。"},
      {R"({"op":"clone","points":[{"x":20,"y":10}],"sourceX":5,"sourceY":70000})", "参数超出范围：sourceY"},
  };
  HostEditor host(40, 20);
  two_halves(host, 20, {200, 40, 10, 255}, {10, 20, 30, 255});
  ASSERT_EQ(host.send(R"({"op":"set_visible","visible":true})"), "");
  const EditorImage before(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(host.send(c.command), c.error);
    EXPECT_TRUE(EditorImage(host) == before);
  }
}

TEST(RetouchCommands, TheWorkingAreaHoldsAtMostFourMillionPixels) {
  // Size 1000: the area is 1003 pixels high and (x1 - x0) + 1003 wide.
  HostEditor host(4000, 1100);
  ASSERT_EQ(host.send(R"({"op":"fill","color":"#406080"})"), "");
  const std::string longer = R"({"op":"clone","size":1000,"points":[{"x":505,"y":550},{"x":3491,"y":550}],)"
                             R"("sourceX":505,"sourceY":550})";
  EXPECT_EQ(host.send(longer), "单次仿制/修复区域超过 400 万像素，请缩小画笔或分次处理。");
  const std::string widest = R"({"op":"clone","size":1000,"points":[{"x":505,"y":550},{"x":3490,"y":550}],)"
                             R"("sourceX":505,"sourceY":550})";
  EXPECT_EQ(host.send(widest), "");  // 3988 x 1003 = 3,999,964 pixels
}

}  // namespace
}  // namespace kestro
