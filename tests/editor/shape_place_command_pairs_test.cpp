// Seeded pairs of a command and a move of a shape layer on corpus files with shapes: a command
// on any other layer (painting, retouching, filters, masks, moves, copies, rasterizing,
// merging), and a mask added to or taken from the shape itself, leaves the shape where the
// snapshot said it stood; the move that follows lands it where the saved and reopened file,
// the command alone (saved, reopened, then moved) and the move alone put it, with the same
// render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "render_difference.h"
#include "session_planner.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

// Where a layer stands as the host reads it: the snapshot's x, y, width and height.
struct ShapePlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ShapePlace&) const = default;
};

void PrintTo(const ShapePlace& place, std::ostream* out) {
  *out << "(" << place.x << ", " << place.y << ", " << place.width << " x " << place.height << ")";
}

std::string place_text(const std::optional<ShapePlace>& place) {
  if (!place) return "(no such layer)";
  std::ostringstream out;
  PrintTo(*place, &out);
  return out.str();
}

struct LayerPlace {
  std::string id;
  std::string type;
  ShapePlace place;
};

// Every layer's id and place in the snapshot's order. A written file keeps that order but not
// the ids of layers added or merged away since it was opened (the reopened file numbers its
// layers afresh), so a layer of a reopened file is found by its index here.
std::vector<LayerPlace> snapshot_places(HostEditor& editor) {
  std::vector<LayerPlace> out;
  const std::string text = editor.snapshot();
  if (text.empty()) return out;
  const json snapshot = json::parse(text);
  for (const json& layer : snapshot.at("layers")) {
    out.push_back({layer.at("id").get<std::string>(), layer.at("type").get<std::string>(),
                   {layer.at("x").get<int>(), layer.at("y").get<int>(), layer.at("width").get<int>(),
                    layer.at("height").get<int>()}});
  }
  return out;
}

std::optional<std::size_t> index_of(const std::vector<LayerPlace>& layers, const std::string& id) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].id == id) return i;
  }
  return std::nullopt;
}

std::optional<ShapePlace> place_at(const std::vector<LayerPlace>& layers, std::size_t index) {
  return index < layers.size() ? std::optional<ShapePlace>(layers[index].place) : std::nullopt;
}

SessionView view_of(HostEditor& editor) {
  const json snapshot = json::parse(editor.snapshot());
  return SessionView::from(snapshot, SessionScale::of(snapshot.at("width").get<int>(), snapshot.at("height").get<int>()));
}

// --- The commands before the move -----------------------------------------------------------

std::string hex_colour(SessionRng& rng) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rng.between(0, 255), rng.between(0, 255), rng.between(0, 255));
  return text;
}

// A layer other than the shape that `accept` takes, picked at random; null when there is none.
template <class Accept>
const SessionLayer* other_layer(const SessionView& view, const SessionLayer& shape, SessionRng& rng, Accept accept) {
  std::vector<const SessionLayer*> found;
  for (const SessionLayer& layer : view.layers) {
    if (layer.id != shape.id && accept(layer)) found.push_back(&layer);
  }
  return found.empty() ? nullptr : rng.pick(found);
}

bool paintable(const SessionLayer& layer) { return layer.type == "pixel" && layer.width > 0 && layer.height > 0; }
bool not_group(const SessionLayer& layer) { return layer.type != "group"; }

// A point of the layer's pixels on the canvas.
std::pair<int, int> point_on(const SessionLayer& layer, const SessionView& view, SessionRng& rng) {
  const int left = std::max(0, layer.x), right = std::min(view.width, layer.x + layer.width) - 1;
  const int top = std::max(0, layer.y), bottom = std::min(view.height, layer.y + layer.height) - 1;
  return {rng.between(left, right), rng.between(top, bottom)};
}

json point(int x, int y) { return {{"x", x}, {"y", y}}; }

json on(const char* op, const SessionLayer& layer) { return {{"op", op}, {"layerId", layer.id}}; }

// A few pixels' brush stroke, clone or heal on a pixel layer.
std::optional<json> brush_work(const char* op, const SessionView& view, const SessionLayer& shape, SessionRng& rng) {
  const SessionLayer* layer = other_layer(view, shape, rng, paintable);
  if (layer == nullptr) return std::nullopt;
  json command = on(op, *layer);
  const auto [x, y] = point_on(*layer, view, rng);
  command["points"] = {point(x, y), point(x + rng.between(-3, 3), y + rng.between(-3, 3))};
  command["size"] = rng.between(3, 8);
  if (std::string(op) == "stroke") {
    command["color"] = hex_colour(rng);
  } else {
    const auto [source_x, source_y] = point_on(*layer, view, rng);
    command["sourceX"] = source_x;
    command["sourceY"] = source_y;
  }
  return command;
}

struct CommandKind {
  const char* name;
  // The command for a pair with the shape; none when the document has no layer it fits.
  std::optional<json> (*make)(const SessionView& view, const SessionLayer& shape, SessionRng& rng);
};

const CommandKind kCommandKinds[] = {
    {"stroke", [](const SessionView& v, const SessionLayer& s, SessionRng& r) { return brush_work("stroke", v, s, r); }},
    {"clone", [](const SessionView& v, const SessionLayer& s, SessionRng& r) { return brush_work("clone", v, s, r); }},
    {"heal", [](const SessionView& v, const SessionLayer& s, SessionRng& r) { return brush_work("heal", v, s, r); }},
    {"fill",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, paintable);
       if (layer == nullptr) return std::nullopt;
       json command = on("fill", *layer);
       command["color"] = hex_colour(r);
       command["opacity"] = r.between(30, 100) / 100.0;
       return command;
     }},
    {"clear_pixels",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, paintable);
       if (layer == nullptr) return std::nullopt;
       json command = on("clear_pixels", *layer);
       command["opacity"] = r.between(30, 100) / 100.0;
       return command;
     }},
    {"filter",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, paintable);
       if (layer == nullptr) return std::nullopt;
       json command = on("filter", *layer);
       if (r.chance(0.5)) {
         command.update({{"kind", "gaussian_blur"}, {"parameters", {{"radius", r.between(1, 3)}}}});
       } else {
         command.update({{"kind", "add_noise"}, {"parameters", {{"amount", r.between(5, 30)}, {"seed", r.between(0, 999)}}}});
       }
       return command;
     }},
    {"set_opacity",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, not_group);
       if (layer == nullptr) return std::nullopt;
       json command = on("set_opacity", *layer);
       command["opacity"] = r.between(20, 90) / 100.0;
       return command;
     }},
    {"add_mask (another layer)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, [](const SessionLayer& l) { return not_group(l) && !l.mask; });
       return layer == nullptr ? std::nullopt : std::optional<json>(on("add_mask", *layer));
     }},
    {"remove_mask (another layer)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, [](const SessionLayer& l) { return l.mask; });
       return layer == nullptr ? std::nullopt : std::optional<json>(on("remove_mask", *layer));
     }},
    {"invert_mask (another layer)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, [](const SessionLayer& l) { return l.mask; });
       return layer == nullptr ? std::nullopt : std::optional<json>(on("invert_mask", *layer));
     }},
    {"move_layer (another layer)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, not_group);
       if (layer == nullptr) return std::nullopt;
       json command = on("move_layer", *layer);
       command["x"] = layer->x + r.between(-20, 20);
       command["y"] = layer->y + r.between(-20, 20);
       return command;
     }},
    {"duplicate_layer (another layer)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer = other_layer(v, s, r, not_group);
       return layer == nullptr ? std::nullopt : std::optional<json>(on("duplicate_layer", *layer));
     }},
    {"rasterize_layer (another layer)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       const SessionLayer* layer =
           other_layer(v, s, r, [](const SessionLayer& l) { return l.type == "vector" || l.type == "text"; });
       return layer == nullptr ? std::nullopt : std::optional<json>(on("rasterize_layer", *layer));
     }},
    {"merge_down (other layers)",
     [](const SessionView& v, const SessionLayer& s, SessionRng& r) -> std::optional<json> {
       // Two plain neighbours, neither of them the shape, that the merge takes.
       const auto mergeable = [](const SessionLayer& l) {
         return (l.type == "pixel" || l.type == "vector" || l.type == "text") && l.blend == "normal" && !l.clipping;
       };
       const SessionLayer* layer = other_layer(v, s, r, [&](const SessionLayer& l) {
         if (!mergeable(l)) return false;
         const std::vector<const SessionLayer*> siblings = v.siblings(l);
         const auto at = std::find(siblings.begin(), siblings.end(), &l);
         return at != siblings.begin() && (*(at - 1))->id != s.id && mergeable(**(at - 1));
       });
       return layer == nullptr ? std::nullopt : std::optional<json>(on("merge_down", *layer));
     }},
    {"add_mask (the shape)",
     [](const SessionView&, const SessionLayer& s, SessionRng&) -> std::optional<json> {
       return s.mask ? std::nullopt : std::optional<json>(on("add_mask", s));
     }},
    {"remove_mask (the shape)",
     [](const SessionView&, const SessionLayer& s, SessionRng&) -> std::optional<json> {
       return s.mask ? std::optional<json>(on("remove_mask", s)) : std::nullopt;
     }},
};

// --- One pair ---------------------------------------------------------------------------------

json move_to(const std::string& id, int x, int y) { return {{"op", "move_layer"}, {"layerId", id}, {"x", x}, {"y", y}}; }

// The command, then the move of the shape to (x, y), on a copy of the opened file; each
// failure names its check.
void check_pair(HostEditor& opened, const std::string& shape, const json& command, int x, int y) {
  HostEditor document = HostEditor::clone(opened);
  ASSERT_TRUE(document.is_open()) << document.open_error();
  const std::vector<LayerPlace> opened_layers = snapshot_places(document);
  const std::optional<ShapePlace> before = place_at(opened_layers, index_of(opened_layers, shape).value());
  ASSERT_EQ(document.send(command.dump()), "") << "the command is refused";
  const std::vector<LayerPlace> layers = snapshot_places(document);
  const std::optional<std::size_t> index = index_of(layers, shape);
  ASSERT_TRUE(index) << "the command took the shape away";
  const std::optional<ShapePlace> after_command = place_at(layers, *index);
  EXPECT_EQ(after_command, before) << "[the command leaves the shape where it stands] before the command "
                                   << place_text(before) << ", after it " << place_text(after_command);
  // So it leaves every other shape it does not name.
  std::string others_moved;
  for (const LayerPlace& was : opened_layers) {
    if (was.type != "vector" || was.id == shape || was.id == command.value("layerId", "")) continue;
    const std::optional<std::size_t> now = index_of(layers, was.id);
    if (!now || layers[*now].type != "vector" || layers[*now].place == was.place) continue;
    others_moved += " layer " + was.id + " from " + place_text(was.place) + " to " + place_text(layers[*now].place) + ";";
  }
  EXPECT_TRUE(others_moved.empty()) << "[the command leaves the other shapes where they stand]" << others_moved;

  // The command alone: saved and opened again, the file shows the shape where the document does.
  HostEditor alone(document.write_psd());
  ASSERT_TRUE(alone.is_open()) << alone.open_error();
  const std::vector<LayerPlace> alone_layers = snapshot_places(alone);
  ASSERT_EQ(alone_layers.size(), layers.size()) << "the reopened file of the command has other layers";
  const std::optional<ShapePlace> alone_place = place_at(alone_layers, *index);
  EXPECT_EQ(alone_place, after_command) << "[after the command, the saved and reopened file] the document reports "
                                        << place_text(after_command) << ", the reopened file " << place_text(alone_place);

  ASSERT_EQ(document.send(move_to(shape, x, y).dump()), "") << "the move is refused";
  ASSERT_EQ(alone.send(move_to(alone_layers[*index].id, x, y).dump()), "")
      << "the move is refused in the reopened file of the command";
  const HostImage shown = document.render();
  const std::optional<ShapePlace> moved = place_at(snapshot_places(document), *index);

  HostEditor reopened(document.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  const RenderDifference reopened_difference = render_difference(shown, reopened.render());
  EXPECT_EQ(reopened_difference, RenderDifference{})
      << "[after the move, the saved and reopened file] its render differs from the document's by "
      << reopened_difference << " (the shape at " << place_text(moved) << " in the document)";
  const std::optional<ShapePlace> reopened_place = place_at(snapshot_places(reopened), *index);
  EXPECT_EQ(reopened_place, moved) << "[after the move, the saved and reopened file] the document reports the shape at "
                                   << place_text(moved) << ", the reopened file at " << place_text(reopened_place);

  const RenderDifference alone_difference = render_difference(shown, alone.render());
  EXPECT_EQ(alone_difference, RenderDifference{})
      << "[the command alone, saved, reopened and then moved] its render differs from the document's by "
      << alone_difference << " (the shape at " << place_text(moved) << " in the document)";
  const std::optional<ShapePlace> alone_moved = place_at(snapshot_places(alone), *index);
  EXPECT_EQ(alone_moved, moved) << "[the command alone, saved, reopened and then moved] the shape at "
                                << place_text(alone_moved) << ", in the document at " << place_text(moved);

  HostEditor move_alone = HostEditor::clone(opened);
  ASSERT_EQ(move_alone.send(move_to(shape, x, y).dump()), "");
  const std::vector<LayerPlace> move_alone_layers = snapshot_places(move_alone);
  const std::optional<ShapePlace> move_alone_place =
      place_at(move_alone_layers, index_of(move_alone_layers, shape).value());
  EXPECT_EQ(move_alone_place, moved) << "[the move alone on the opened file] puts the shape at "
                                     << place_text(move_alone_place) << ", the command and the move at "
                                     << place_text(moved);
}

// --- The files ----------------------------------------------------------------------------------

struct PairFile {
  const char* name;
  const char* path;
  // Pairs each seed takes: fewer where a render and a save cost more (under AddressSanitizer,
  // 0.3 s a pair on layer_mask_data, 3 s on clipping-mask2).
  int pairs_per_seed;
};

void PrintTo(const PairFile& file, std::ostream* out) { *out << file.path; }

class ShapePlaceCommandPairs : public testing::TestWithParam<PairFile> {};

// Each seed takes kinds of command from the table at random, each once, with a shape, a layer,
// the command's settings and the place the shape moves to chosen at random: anywhere from
// half the shape beyond the left or top edge to half beyond the right or bottom edge.
TEST_P(ShapePlaceCommandPairs, ACommandLeavesAShapeWhereItStandsAndItsMoveLandsAlike) {
  HostEditor opened(corpus_bytes(GetParam().path));
  ASSERT_TRUE(opened.is_open()) << opened.open_error();
  const SessionView view = view_of(opened);
  std::vector<const SessionLayer*> shapes;
  for (const SessionLayer& layer : view.layers) {
    if (layer.type == "vector") shapes.push_back(&layer);
  }
  ASSERT_FALSE(shapes.empty());
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    SessionRng rng(seed);
    std::vector<const CommandKind*> kinds;
    for (const CommandKind& kind : kCommandKinds) kinds.push_back(&kind);
    for (int pairs = 0; pairs < GetParam().pairs_per_seed && !kinds.empty();) {
      const auto taken = kinds.begin() + rng.between(0, int(kinds.size()) - 1);
      const CommandKind& kind = **taken;
      kinds.erase(taken);
      std::vector<const SessionLayer*> order = shapes;
      for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[std::size_t(rng.between(0, int(i) - 1))]);
      const SessionLayer* shape = nullptr;
      std::optional<json> command;
      for (const SessionLayer* candidate : order) {
        command = kind.make(view, *candidate, rng);
        if (command) {
          shape = candidate;
          break;
        }
      }
      if (!command) continue;
      ++pairs;
      const int width = std::max(shape->width, 16), height = std::max(shape->height, 16);
      const int x = rng.between(-width / 2, view.width - width / 2);
      const int y = rng.between(-height / 2, view.height - height / 2);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + kind.name + " with shape " + shape->id + ": " +
                   command->dump() + " then " + move_to(shape->id, x, y).dump());
      check_pair(opened, shape->id, *command, x, y);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ShapePlaceCommandPairs,
                         testing::Values(PairFile{"LayerMaskData", "psd-tools/layer_mask_data.psd", 6},
                                         PairFile{"AdjustmentFillers", "psd-tools/adjustment-fillers.psd", 4},
                                         PairFile{"ClippingMask2", "psd-tools/clipping-mask2.psd", 2}),
                         [](const testing::TestParamInfo<PairFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestro::test
