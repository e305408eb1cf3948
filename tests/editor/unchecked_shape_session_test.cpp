// Files this engine wrote with stroked shapes open with each shape's stored pixels unchecked
// against the engine's drawing, and the check comes when a command or a render first depends
// on it. The reference is the same file with every shape checked on opening (as the engine
// opened such files before): commands, seeded sessions with saves and reopenings, undo and
// redo must go alike on both, step by step: the same outcomes, renders, snapshots, written
// bytes and history, and the same layers once the unchecked ones are checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "model/document.h"
#include "model/vector_shape_content.h"
#include "psd/document/vector_layer_finalizing.h"
#include "session_compare.h"
#include "session_planner.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

// The corpus files with shapes whose stroke is drawn apart from their fill.
const char* const kStrokedShapeFiles[] = {
    "psd-tools/effects/stroke-composite.psd",
    "psd-tools/effects/stroke-effects.psd",
    "psd-tools/stroke.psd",
    "psd-tools/layers/shape-layer.psd",
    "psd-tools/adjustment-fillers.psd",
    "psd-tools/descriptors/stroke-color-descriptors-rgb.psd",
    "psd-tools/path-operations/combine.psd",
};

// The file as the engine writes it once a turn drew every shape: its stored pixels are the
// engine's drawings.
std::vector<std::uint8_t> written_by_the_engine(const std::string& file) {
  HostEditor source(corpus_bytes(file));
  if (!source.is_open() || !source.send(R"({"op":"rotate","degrees":30})").empty()) return {};
  return source.write_psd();
}

int count_unchecked(const std::vector<Layer>& layers) {
  int count = 0;
  for (const Layer& layer : layers) {
    count += count_unchecked(layer.children());
    if (psd::shape_drawing_unchecked(layer)) ++count;
  }
  return count;
}

// The document of the bytes; with every shape checked on opening when `at_once`.
std::unique_ptr<HostEditor> opened(std::span<const std::uint8_t> bytes, bool at_once) {
  auto editor = std::make_unique<HostEditor>(bytes);
  if (at_once && editor->is_open()) psd::settle_shape_drawings(editor->document());
  return editor;
}

std::string raster_status(const Layer& layer) {
  const auto found = layer.metadata().find("kestro.vector.raster_status");
  return found == layer.metadata().end() ? "" : found->second;
}

bool same_buffer(const PixelBuffer& a, const PixelBuffer& b) {
  return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
         std::ranges::equal(a.const_bytes(), b.const_bytes());
}

// The first layer whose check differs: its id, raster status and fill and stroke images.
std::string layers_difference(const std::vector<Layer>& want, const std::vector<Layer>& got) {
  if (want.size() != got.size()) return "layer count";
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Layer& a = want[i];
    const Layer& b = got[i];
    const std::string name = "layer " + std::to_string(a.id()) + " " + a.name() + ": ";
    if (a.id() != b.id()) return name + "id";
    if (raster_status(a) != raster_status(b)) return name + raster_status(a) + " against " + raster_status(b);
    if (bool(a.vector_shape()) != bool(b.vector_shape())) return name + "shape";
    if (a.vector_shape() && (!same_buffer(a.vector_shape()->fill_raster, b.vector_shape()->fill_raster) ||
                             !same_buffer(a.vector_shape()->stroke_raster, b.vector_shape()->stroke_raster))) {
      return name + "fill or stroke image";
    }
    const std::string inner = layers_difference(a.children(), b.children());
    if (!inner.empty()) return inner;
  }
  return "";
}

// What differs between the document checked on opening and the other: renders, snapshots,
// history, and the layers once the other's unchecked shapes are checked (on a copy); with
// `files`, the written bytes too.
std::string difference(HostEditor& at_once, HostEditor& later, bool files) {
  const SessionRender want = session_render(at_once);
  const SessionRender got = session_render(later);
  if (!want.same_as(got)) return "render: " + render_difference(want, got);
  // Smart objects placed in a session get random ids, numbered here in order of appearance.
  const auto numbered = [](const std::string& text) {
    const std::vector<std::uint8_t> bytes = with_numbered_ids({text.begin(), text.end()});
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string want_snapshot = numbered(at_once.snapshot());
  const std::string got_snapshot = numbered(later.snapshot());
  if (want_snapshot != got_snapshot) return "snapshot: " + text_difference(want_snapshot, got_snapshot);
  if (at_once.editor().undo.size() != later.editor().undo.size() ||
      at_once.editor().redo.size() != later.editor().redo.size()) {
    return "history steps";
  }
  Document checked = later.document();
  psd::settle_shape_drawings(checked);
  const std::string layers = layers_difference(at_once.document().layers(), checked.layers());
  if (!layers.empty()) return layers;
  if (files && with_numbered_ids(at_once.write_psd()) != with_numbered_ids(later.write_psd())) {
    return "written file";
  }
  return "";
}

std::string send(HostEditor& editor, SessionCommand command) {
  if (command.needs_token) {
    const nlohmann::json pending = nlohmann::json::parse(editor.snapshot()).at("pendingEdit");
    command.command["token"] = pending.is_object() ? pending.at("token") : nlohmann::json(1);
  }
  const std::string text = command.command.dump();
  const std::optional<HostImage>& image = command.image;
  return image ? editor.put(text, image->rgba, image->width, image->height) : editor.send(text);
}

// The first unchecked shape layer of the tree, or null.
const Layer* first_unchecked(const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    if (const Layer* inner = first_unchecked(layer.children())) return inner;
    if (psd::shape_drawing_unchecked(layer)) return &layer;
  }
  return nullptr;
}

// Commands on an unchecked shape (or around it) and their undo and redo, one at a time.
TEST(UncheckedShapes, EachCommandGoesAsOnTheShapesCheckedOnOpening) {
  const std::vector<std::uint8_t> file = written_by_the_engine("psd-tools/effects/stroke-composite.psd");
  ASSERT_FALSE(file.empty());
  const auto probe = opened(file, false);
  ASSERT_TRUE(probe->is_open());
  // A render checks the shapes it draws with their fill and stroke apart (the clipping
  // bases); the others stay unchecked until a command needs them.
  probe->render();
  const Layer* shape = first_unchecked(probe->document().layers());
  ASSERT_NE(shape, nullptr) << "the engine's own file leaves its stroked shapes unchecked";
  const std::string id = std::to_string(shape->id());
  const std::string target = R"("layerId":")" + id + R"(")";
  const std::vector<std::string> cases[] = {
      {R"({"op":"move_layer",)" + target + R"(,"x":7,"y":-3})"},
      {R"({"op":"rename_layer",)" + target + R"(,"name":"renamed"})", R"({"op":"move_layer",)" + target + R"(,"x":2,"y":2})"},
      {R"({"op":"delete_layer",)" + target + "}"},
      {R"({"op":"duplicate_layer",)" + target + "}", R"({"op":"move_layer","x":30,"y":30})"},
      {R"({"op":"add_layer"})", R"({"op":"set_clipping","clipping":true})"},
      {R"({"op":"flip_layer",)" + target + R"(,"axis":"horizontal"})"},
      {R"({"op":"rasterize_layer",)" + target + "}"},
      {R"({"op":"resize","width":150,"height":140})"},
      {R"({"op":"crop","x":3,"y":4,"width":90,"height":80})"},
      {R"({"op":"set_visible",)" + target + R"(,"visible":false})", R"({"op":"reorder_layer",)" + target + R"(,"index":0})"},
      {R"({"op":"batch","commands":[{"op":"add_layer"},{"op":"set_clipping","clipping":true},{"op":"move_layer","x":1,"y":1}]})"},
  };
  for (const std::vector<std::string>& commands : cases) {
    SCOPED_TRACE(commands.front());
    const auto at_once = opened(file, true);
    const auto later = opened(file, false);
    ASSERT_EQ(difference(*at_once, *later, false), "");
    ASSERT_TRUE(psd::shape_drawing_unchecked(*later->document().find_layer(shape->id())));
    for (const std::string& command : commands) {
      ASSERT_EQ(at_once->send(command), later->send(command)) << command;
      ASSERT_EQ(difference(*at_once, *later, true), "") << command;
    }
    for (const char* step : {R"({"op":"undo"})", R"({"op":"undo"})", R"({"op":"redo"})", R"({"op":"redo"})"}) {
      ASSERT_EQ(at_once->send(step), later->send(step)) << step;
      ASSERT_EQ(difference(*at_once, *later, true), "") << step;
    }
  }
}

// A checked shape is checked in the states before as well: they share its fill and stroke
// images with the current one, as they do when it was checked on opening.
TEST(UncheckedShapes, TheHistoryKeepsSharingAShapeCheckedLater) {
  const std::vector<std::uint8_t> file = written_by_the_engine("psd-tools/effects/stroke-composite.psd");
  const auto later = opened(file, false);
  ASSERT_TRUE(later->is_open());
  later->render();
  const Layer* shape = first_unchecked(later->document().layers());
  ASSERT_NE(shape, nullptr);
  const std::uint64_t id = shape->id();
  ASSERT_EQ(later->send(R"({"op":"add_layer"})"), "");
  ASSERT_EQ(later->send(R"({"op":"rename_layer","layerId":")" + std::to_string(id) + R"(","name":"x"})"), "");
  ASSERT_EQ(later->send(R"({"op":"move_layer","layerId":")" + std::to_string(id) + R"(","x":5,"y":5})"), "");
  Editor& editor = later->editor();
  ASSERT_EQ(editor.undo.size(), 3u);
  const Layer* before_move = editor.undo.back().document.find_layer(id);
  const Layer* first = editor.undo.front().document.find_layer(id);
  ASSERT_NE(before_move, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(psd::shape_drawing_unchecked(*before_move));
  EXPECT_FALSE(psd::shape_drawing_unchecked(*first));
  EXPECT_EQ(raster_status(*first), "kestro_raster");
  EXPECT_EQ(first->vector_shape(), before_move->vector_shape()) << "one shape part, shared";
  EXPECT_FALSE(first->vector_shape()->fill_raster.empty());
}

// Seeded sessions on every stroked file the engine wrote: commands of every kind, saves and
// reopenings, undo and redo.
TEST(UncheckedShapes, SeededSessionsGoAsOnTheShapesCheckedOnOpening) {
  constexpr int kSteps = 24;
  std::uint64_t seed = 40;
  for (const char* name : kStrokedShapeFiles) {
    SCOPED_TRACE(name);
    ++seed;
    const std::vector<std::uint8_t> file = written_by_the_engine(name);
    ASSERT_FALSE(file.empty());
    std::unique_ptr<HostEditor> at_once = opened(file, true);
    std::unique_ptr<HostEditor> later = opened(file, false);
    ASSERT_TRUE(later->is_open());
    EXPECT_GT(count_unchecked(later->document().layers()), 0) << "nothing left to check later";
    EXPECT_EQ(count_unchecked(at_once->document().layers()), 0);
    const nlohmann::json first = nlohmann::json::parse(later->snapshot());
    const SessionScale scale = SessionScale::of(first.at("width").get<int>(), first.at("height").get<int>());
    SessionRng rng(seed);
    std::string sent;
    for (int step = 0; step < kSteps; ++step) {
      if (rng.chance(0.12)) {
        const std::vector<std::uint8_t> want = at_once->write_psd();
        const std::vector<std::uint8_t> got = later->write_psd();
        ASSERT_EQ(with_numbered_ids(want), with_numbered_ids(got)) << "saved after" << sent;
        at_once = opened(want, true);
        later = opened(got, false);
        sent += "\n  (saved and opened again)";
      } else {
        const SessionView view = SessionView::from(nlohmann::json::parse(later->snapshot()), scale);
        for (const SessionCommand& command : plan_commands(view, rng)) {
          sent += "\n  " + command.command.dump().substr(0, 200);
          ASSERT_EQ(send(*at_once, command), send(*later, command)) << "after" << sent;
        }
      }
      ASSERT_EQ(difference(*at_once, *later, step % 4 == 3), "") << "after" << sent;
    }
  }
}

}  // namespace
}  // namespace kestro::test
