// What a batch's commands will do to the canvas and the layers, worked out before they run:
// worked numbers, the count and the refusal against running the commands, and the batch
// refused before any command runs.
#include "editor/batch_work_estimate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/command_limits.h"
#include "editor/dazo_editor.h"
#include "editor/command_protocol.h"
#include "editor/editor.h"
#include "editor/mutation_dispatcher.h"
#include "editor/size_limits.h"
#include "support/corpus_bytes.h"

namespace kestro {
namespace {

// A canvas whose first layer holds rgba8 pixels over `first` and whose further layers (the
// last of them inside a group) hold pixels over the other rectangles; gray8 for odd ones.
// With `background`, the first layer is an rgb8 layer named "Background", which turns onto
// the whole canvas.
std::unique_ptr<Editor> estimate_editor(int width, int height, const std::vector<Rect>& rects,
                                        bool background = false) {
  auto editor = new_canvas_editor(width, height);
  Document& document = editor->current.document;
  Layer& first = document.layers().front();
  first.set_pixels(PixelBuffer(rects[0].width, rects[0].height,
                               background ? PixelFormat::rgb8() : PixelFormat::rgba8()));
  first.set_bounds(rects[0]);
  if (background) first.set_name("Background");
  for (std::size_t i = 1; i < rects.size(); ++i) {
    Layer layer(document.allocate_layer_id(), "layer " + std::to_string(i),
                PixelBuffer(rects[i].width, rects[i].height, i % 2 ? PixelFormat::gray8() : PixelFormat::rgba8()));
    layer.set_bounds(rects[i]);
    if (i + 1 == rects.size()) {
      Layer group(document.allocate_layer_id(), "group", LayerKind::group);
      group.add_child(std::move(layer));
      document.add_layer(std::move(group));
    } else {
      document.add_layer(std::move(layer));
    }
  }
  return editor;
}

void estimate_revisions(const std::vector<Layer>& layers, std::unordered_map<std::uint64_t, std::uint64_t>& out) {
  for (const Layer& layer : layers) {
    out[layer.id()] = layer.pixel_revision();
    estimate_revisions(layer.children(), out);
  }
}

std::uint64_t estimate_changed_bytes(const std::vector<Layer>& layers,
                                     const std::unordered_map<std::uint64_t, std::uint64_t>& before) {
  std::uint64_t bytes = 0;
  for (const Layer& layer : layers) {
    const auto it = before.find(layer.id());
    if (it == before.end() || it->second != layer.pixel_revision()) bytes += layer.pixels().byte_size();
    bytes += estimate_changed_bytes(layer.children(), before);
  }
  return bytes;
}

// What running the commands one after another rewrites, each layer counted with its bytes
// every time a command changes its pixels.
std::uint64_t estimate_by_running(State state, const nlohmann::json& commands) {
  std::uint64_t total = 0;
  for (const nlohmann::json& command : commands) {
    std::unordered_map<std::uint64_t, std::uint64_t> before;
    estimate_revisions(state.document.layers(), before);
    try {
      dispatch_mutation(state, command, command["op"].get<std::string>());
    } catch (const std::exception&) {
      // A crop off the canvas: the batch would stop here.
      return total;
    }
    total += estimate_changed_bytes(state.document.layers(), before);
  }
  return total;
}

// The bytes the forecast counts, without a limit.
std::uint64_t least_batch_rewritten_bytes(const State& state, const nlohmann::json& commands) {
  const BatchForecast forecast = forecast_batch(state, commands, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(forecast.refusal, "");
  return forecast.rewritten_bytes;
}

TEST(BatchWorkEstimate, WorkedNumbers) {
  const auto commands = [](const char* text) { return nlohmann::json::parse(text); };
  // 2000 x 2000 with two rgba8 layers over it.
  auto editor = estimate_editor(2000, 2000, {{0, 0, 2000, 2000}, {0, 0, 2000, 2000}});
  // The first layer is rgba8; the second (inside a group) gray8: 5 bytes a canvas pixel.
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current, commands(R"([{"op":"resize","width":30000,"height":2000}])")),
            30000ull * 2000 * 5);
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"resize","width":30000,"height":2000},
                                                     {"op":"set_opacity","opacity":0.5},
                                                     {"op":"resize","width":2000,"height":30000}])")),
            2 * 30000ull * 2000 * 5);
  // A crop keeps 300 x 200 of each; a half turn rewrites them again, a turn of 0.005 degrees
  // nothing.
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"crop","x":1800,"y":-50,"width":900,"height":250},
                                                     {"op":"rotate","degrees":180},
                                                     {"op":"rotate","degrees":0.005}])")),
            2 * 200ull * 200 * 5);
  // A turn by 30 degrees of 1000 x 1000: the canvas becomes lround(1000 (cos 30 + sin 30)) =
  // 1366 a side, and each layer, once the whole old canvas, covers all of it (the turned
  // square reaches 0.013 of a pixel past each edge); the gray8 layer stays gray8.
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"resize","width":1000,"height":1000},
                                                     {"op":"rotate","degrees":30},
                                                     {"op":"resize","width":30000,"height":2000}])")),
            1000ull * 1000 * 5 + 1366ull * 1366 * 5 + 30000ull * 2000 * 5);
  // The count stops at a command it cannot follow and keeps what it had.
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"resize","width":1000,"height":1000},
                                                     {"op":"move_layer","x":3},
                                                     {"op":"resize","width":30000,"height":2000}])")),
            1000ull * 1000 * 5);
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"rename_layer","name":"Background"},
                                                     {"op":"resize","width":30000,"height":2000}])")),
            0u);
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"fill","color":"#ffffff"},
                                                     {"op":"resize","width":30000,"height":2000}])")),
            0u);
  EXPECT_EQ(least_batch_rewritten_bytes(editor->current,
                                        commands(R"([{"op":"resize","width":"wide"},
                                                     {"op":"resize","width":30000,"height":2000}])")),
            0u);
}

TEST(BatchWorkEstimate, CountsWhatRunningTheCommandsRewrites) {
  // Layers inside, across and outside the canvas's edges, one across them a text (whose pixels
  // crops and turns carry whole, a crop only moving them); seeded sequences of resizes, crops,
  // quarter and half turns, new layers and commands that leave the layers where they are.
  std::mt19937 random(20240611);
  const auto pick = [&](int low, int high) { return int(std::uniform_int_distribution<int>(low, high)(random)); };
  for (int round = 0; round < 32; ++round) {
    SCOPED_TRACE(round);
    auto editor = estimate_editor(300, 200, {{0, 0, 300, 200}, {-40, 30, 120, 90}, {250, 150, 80, 70}, {100, -20, 33, 17},
                                             {7, 11, 1, 1}},
                                  round % 2 == 1);
    editor->current.document.layers()[2].metadata()["kestro.text"] = "Caption";
    nlohmann::json commands = nlohmann::json::array();
    for (int i = 0; i < 6; ++i) {
      switch (pick(0, 5)) {
        case 0:
          commands.push_back({{"op", "resize"}, {"width", pick(20, 700)}, {"height", pick(20, 500)}});
          break;
        case 1:
          commands.push_back({{"op", "crop"}, {"x", pick(-30, 60)}, {"y", pick(-30, 60)}, {"width", pick(10, 200)},
                              {"height", pick(10, 200)}});
          break;
        case 2:
          commands.push_back({{"op", "rotate"}, {"degrees", std::vector<int>{90, -90, 180, -180, 270, 360}[pick(0, 5)]}});
          break;
        case 5:
          commands.push_back(
              {{"op", "rotate"}, {"degrees", std::vector<double>{33, -17.5, 120, 0.005, -135, 1, 359.5}[pick(0, 6)]}});
          break;
        case 3:
          commands.push_back({{"op", "set_selection"}, {"x", 1}, {"y", 2}, {"width", 30}, {"height", 40}});
          break;
        default:
          commands.push_back({{"op", "add_layer"}});
          break;
      }
    }
    SCOPED_TRACE(commands.dump());
    EXPECT_EQ(least_batch_rewritten_bytes(editor->current, commands), estimate_by_running(editor->current, commands));
    if (HasFailure()) break;
  }
}

TEST(BatchWorkEstimate, ABatchPastTheLimitIsRefusedBeforeAnyCommandRuns) {
  const auto batch = [](const std::string& first) {
    return nlohmann::json::parse(R"({"op":"batch","commands":[)" + first +
                                 R"({"op":"resize","width":200,"height":100},{"op":"resize","width":100,"height":100}]})");
  };
  // A 100 x 100 rgba8 layer: the resizes rewrite 200 x 100 x 4 + 100 x 100 x 4 = 120,000 bytes.
  struct Case {
    const char* name;
    std::string first;
    std::uint64_t limit;
    std::string error;
  };
  const Case cases[] = {
      {"just within", "", 120'000, ""},
      {"one byte past", "", 119'999, kBatchWorkMessage},
      // Refused before the first command, which would fail on its own, runs.
      {"past, after a failing command", R"({"op":"set_opacity","layerId":"99","opacity":0.5},)", 119'999,
       kBatchWorkMessage},
      {"within, after a failing command", R"({"op":"set_opacity","layerId":"99","opacity":0.5},)", 120'000,
       "图层不存在。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = estimate_editor(100, 100, {{0, 0, 100, 100}});
    const void* pixels = editor->current.document.layers().front().pixels().storage_identity();
    std::string error;
    try {
      run_batch(*editor, batch(c.first), {kMaxBrushWork, c.limit});
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    EXPECT_EQ(error, c.error);
    const Document& document = editor->current.document;
    EXPECT_EQ(editor->current.revision, c.error.empty() ? 2u : 1u);
    EXPECT_EQ(document.width(), 100);
    EXPECT_EQ(document.layers().front().pixels().storage_identity() == pixels, !c.error.empty());
  }
  // The default limit of 2 GiB: five resizes of two rgba8 layers to 30000 x 2000 ask for
  // 2,400,000,000 bytes and are refused at once, with nothing allocated.
  auto editor = estimate_editor(2000, 2000, {{0, 0, 2000, 2000}, {0, 0, 2000, 2000}});
  editor->current.document.layers().back().children().front().set_pixels(PixelBuffer(2000, 2000, PixelFormat::rgba8()));
  std::string resizes;
  for (int i = 0; i < 5; ++i) {
    resizes += i % 2 ? R"({"op":"resize","width":2000,"height":30000},)" : R"({"op":"resize","width":30000,"height":2000},)";
  }
  resizes.pop_back();
  std::string error;
  try {
    batch_command(*editor, nlohmann::json::parse(R"({"op":"batch","commands":[)" + resizes + "]}"));
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  EXPECT_EQ(error, kBatchWorkMessage);
  EXPECT_EQ(editor->current.document.width(), 2000);
  EXPECT_EQ(editor->undo.size(), 0u);
}

// The message running the commands one by one gives, as a batch runs them (the size limits
// after each), without the forecast; empty when they all succeed.
std::string message_by_running(State state, const nlohmann::json& commands) {
  try {
    for (const nlohmann::json& command : commands) {
      dispatch_mutation(state, command, command["op"].get<std::string>());
      dimensions(state.document.width(), state.document.height());
      document_budget(state.document, 0, state.reopen_budget);
    }
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

// Batches whose sizes break the canvas limit or the re-open budget: the forecast finds the
// message running them gives (each case cheap to run, its refusal coming before the work or
// after small commands), and the batch is refused with it before any command runs, the
// document unchanged. A forecast that cannot follow the batch refuses nothing.
TEST(BatchWorkEstimate, SizeLimitsARefusalFindsAreTheOnesRunningMeets) {
  const std::string kCanvasLimit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
  const std::string kBudget = "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";
  struct Case {
    const char* name;
    int width, height;
    std::vector<Rect> layers;
    std::string commands;
    std::string forecast;  // the forecast's refusal
  };
  const std::vector<Rect> four(4, Rect{0, 0, 100, 100});
  const Case cases[] = {
      {"a turn by 45 degrees of a 30000 x 1 strip", 30000, 1, {{0, 0, 30000, 1}}, R"([{"op":"rotate","degrees":45}])",
       kCanvasLimit},
      {"a strip turned after small turns", 30000, 1, {{0, 0, 30000, 1}},
       R"([{"op":"rotate","degrees":90},{"op":"rotate","degrees":-90},{"op":"set_opacity","opacity":0.5},
           {"op":"rotate","degrees":44}])",
       kCanvasLimit},
      {"a resize whose canvas passes the limit after a turn", 100, 100, {{0, 0, 100, 100}},
       R"([{"op":"rotate","degrees":33},{"op":"resize","width":30000,"height":30000}])", kCanvasLimit},
      {"a crop whose rectangle passes the limit", 100, 100, {{0, 0, 100, 100}},
       R"([{"op":"crop","width":30000,"height":30000}])", kCanvasLimit},
      {"four layers resized past the budget", 100, 100, four,
       R"([{"op":"rotate","degrees":10},{"op":"resize","width":8000,"height":8000}])", kBudget},
      {"within the limits", 100, 100, four, R"([{"op":"rotate","degrees":33},{"op":"resize","width":600,"height":400}])",
       ""},
      {"stopped before the limit by a command it cannot follow", 100, 100, {{0, 0, 100, 100}},
       R"([{"op":"move_layer","x":3},{"op":"resize","width":30000,"height":30000}])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = estimate_editor(c.width, c.height, c.layers);
    const nlohmann::json commands = nlohmann::json::parse(c.commands);
    const std::string running = message_by_running(editor->current, commands);
    EXPECT_EQ(forecast_batch(editor->current, commands, kMaxBatchPixelBytes).refusal, c.forecast);
    if (!c.forecast.empty()) {
      EXPECT_EQ(c.forecast, running);
    }
    // Through the batch: the forecast's message before any command runs, or running's.
    const void* pixels = editor->current.document.layers().front().pixels().storage_identity();
    std::string error;
    try {
      batch_command(*editor, {{"op", "batch"}, {"commands", commands}});
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    EXPECT_EQ(error, running);
    if (!error.empty()) {
      EXPECT_EQ(editor->current.revision, 1u);
      EXPECT_EQ(editor->current.document.width(), c.width);
      EXPECT_EQ(editor->current.document.layers().front().pixels().storage_identity(), pixels);
    }
  }
}

// 64 turns by 33 degrees of a real file, sent as a host sends them: each grows the canvas by
// about 1.38 a side, and the batch is refused before it turns anything, with the message that
// running it meets (the re-open budget's, before the eighth turn would pass the canvas
// limit), the document unchanged. Its
// first command would fail on its own, so only a refusal before any command runs gives the
// budget's message.
TEST(BatchWorkEstimate, SixtyFourTurnsOfARealFileAreRefusedBeforeAnyTurn) {
  const std::vector<std::uint8_t> file = test::corpus_bytes("psd.rb/example.psd");
  DazoEditor* editor = dazo_editor_open_psd(file.data(), file.size());
  ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
  std::string batch = R"({"op":"batch","commands":[{"op":"set_opacity","layerId":"99999","opacity":0.5})";
  for (int i = 1; i < 64; ++i) batch += R"(,{"op":"rotate","degrees":33})";
  batch += "]}";
  char* before = dazo_editor_snapshot(editor);
  EXPECT_EQ(dazo_editor_dispatch(editor, batch.c_str()), 0);
  EXPECT_EQ(std::string(dazo_editor_last_error()),
            "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。");
  char* after = dazo_editor_snapshot(editor);
  EXPECT_STREQ(after, before);
  dazo_editor_free(before);
  dazo_editor_free(after);
  dazo_editor_close(editor);
}

}  // namespace
}  // namespace kestro
