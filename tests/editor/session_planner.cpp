// The commands of a seeded editing session. Each planner looks at the snapshot, picks a
// layer it applies to and fills the command's members at random within their ranges; the
// refusals a command may meet are those the snapshot cannot tell beforehand.
#include "session_planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "tools/paint_margin.h"

namespace kestro::test {
namespace {

using Commands = std::vector<SessionCommand>;
using Refusals = std::vector<std::string>;

// Lock bits taken one by one (files hold them; the snapshot shows only a full lock).
const Refusals kPartialLocks = {"图层像素已锁定。", "图层位置已锁定。", "图层或所属组已锁定。"};
const char* const kEmptySelection = "选区为空，当前操作不会产生效果。";
// Accepted by plan_scale only for a smart object the snapshot does not call transformable.
const Refusals kSmartObjectScaling = {
    "此智能对象暂不支持无损缩放；置入普通图片或替换内容后可调整尺寸。",
    "当前缩放只支持图片来源的智能对象。",
    "当前缩放只支持未经其他处理的图片来源智能对象。",
    "智能对象源内容不是受支持的 RGB 8 位图片。",
    "智能对象源内容为空或超过读取限制。",
};
// For smart objects the snapshot does not call replaceable. The last two can also meet a
// replaceable one, because they depend on the other instances of its source;
// plan_replace_smart_object repeats them for that case.
const Refusals kSmartObjectReplacing = {
    "链接智能对象暂只保留，不支持替换。",
    "变形智能对象暂不支持替换内容。",
    "带智能滤镜的智能对象暂不支持替换内容。",
    "暂只支持无透视、无扭曲、无智能滤镜的嵌入智能对象替换。",
    "同源智能对象含当前无法重绘的实例，已保留原内容。",
    "同源智能对象实例已锁定。",
};
// Goes with every "duplicate_layer", since the view keeps nothing about a layer's smart filters.
const Refusals kSmartFilterCopies = {"智能对象滤镜缓存无法安全复制。",
                                     "智能对象滤镜缓存不完整，暂不能复制此图层。"};
const char* const kCanvasLimit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
// The ceiling SessionScale::of puts on max_area, so resizes, free turns and scaled layers are
// planned within it.
constexpr std::int64_t kCanvasPixels = 64'000'000;
// "set_adjustment" on an adjustment layer of a kind the engine keeps without drawing it.
const char* const kKeptAdjustmentSettings = "引擎暂不绘制此类调整图层，仅随文件保留，不能编辑其设置。";
// Accepted when an interactive transform begins on a pixel layer, whose vector mask the view does
// not show.
const char* const kNotMovable =
    "当前图层不支持移动与缩放，请选择无蒙版像素图层或可缩放的图片来源智能对象。";

// A layer "rasterize_layer" makes pixels.
bool rasterizable(const SessionLayer& layer) {
  return layer.type == "vector" || layer.type == "text" || layer.type == "smartObject";
}

// Takes `a` by value, so a shared constant such as kPartialLocks can be passed without being
// changed.
Refusals joined(Refusals a, const Refusals& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Sets only the json and the refusals. A planner that sends pixels, expects a text model or closes
// an edit fills those members in afterwards.
SessionCommand command_of(json command, Refusals may_refuse = {}) {
  SessionCommand out;
  out.command = std::move(command);
  out.may_refuse = std::move(may_refuse);
  return out;
}

// The refusals of an op that the empty-selection gate stops.
Refusals gated(const SessionView& view, Refusals more = {}) {
  // The view is the one from before the plan. A plan that changes the selection first must not
  // rely on this: plan_empty_layer clears the selection and then lists kPartialLocks alone.
  if (view.selection_active && view.selection_empty) more.push_back(kEmptySelection);
  return joined(std::move(more), kPartialLocks);
}

// The width and height of the canvas a rotation by `degrees` grows to (a quarter turn's cosine
// is not quite 0).
std::pair<double, double> rotated_size(const SessionView& view, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180;
  const double c = std::abs(std::cos(a));
  const double s = std::abs(std::sin(a));
  // For 100 x 50 turned by 90 degrees the width is 50 plus 100 times a cosine of about 6e-17, a
  // hair above 50. Without the 1e-9 taken off, ceil would make it 51.
  return {std::ceil(view.width * c + view.height * s - 1e-9), std::ceil(view.width * s + view.height * c - 1e-9)};
}

// The canvas area a rotation by `degrees` grows to.
double rotated_area(const SessionView& view, double degrees) {
  const auto [width, height] = rotated_size(view, degrees);
  return width * height;
}

// A canvas command carries every shape's and vector mask's path onto the new canvas, where a
// file holds a point only up to 128 widths or heights from the origin; a command that would carry
// a layer's path past that is refused, naming the layer. The snapshot shows places, not paths:
// a layer whose place the command carries to within a width or height of the limit may be
// refused (its path can reach a little past its place).
Refusals beyond_file_reach(const SessionView& view, const json& command) {
  const std::string op = command.at("op").get<std::string>();
  double width = view.width, height = view.height;
  // Where the command carries the corner (x, y) of a place, or, for a turn, how far from the new
  // canvas's middle it can land: as far as it stands from the old canvas's middle.
  double dx = 0, dy = 0, sx = 1, sy = 1;
  const bool turn = op == "rotate";
  if (op == "crop") {
    // The crop's corner becomes the new origin, so a place moves by minus that corner: with a crop
    // at x = 30, a layer at 10 goes to -20.
    dx = -command.at("x").get<double>();
    dy = -command.at("y").get<double>();
    width = command.at("width").get<double>();
    height = command.at("height").get<double>();
  } else if (op == "resize") {
    width = command.at("width").get<double>();
    height = command.at("height").get<double>();
    // A resize scales places along with the canvas: from 200 to 100 wide, a corner at 300 lands at
    // 150.
    sx = width / view.width;
    sy = height / view.height;
  } else if (turn) {
    std::tie(width, height) = rotated_size(view, command.at("degrees").get<double>());
  }
  Refusals refusals;
  for (const SessionLayer& layer : view.layers) {
    // A layer without a size has no corners to carry, so it foresees no refusal.
    if (layer.width <= 0 || layer.height <= 0) continue;
    double x_reach = 0, y_reach = 0;  // the farthest a corner lands from the new origin
    if (turn) {
      const double mx = view.width / 2.0, my = view.height / 2.0;
      // The farther of the two edges from the old middle, on each axis. Together rx and ry give
      // the corner farthest from the middle.
      const double rx = std::max(std::abs(layer.x - mx), std::abs(layer.x + layer.width - mx));
      const double ry = std::max(std::abs(layer.y - my), std::abs(layer.y + layer.height - my));
      const double r = std::hypot(rx, ry);
      // Whatever the angle, that corner stays on a circle of radius r about the middle, so this
      // bounds its reach without working out where it lands. On a 100 x 100 canvas a layer at
      // (300, 0) of 50 x 100 has rx 300, ry 50 and r about 304, so after a quarter turn it reaches
      // about 354.
      x_reach = width / 2 + r;
      y_reach = height / 2 + r;
    } else {
      // Absolute values of both edges, because a layer far to the left or above is as far from the
      // origin as one to the right or below.
      x_reach = std::max(std::abs((layer.x + dx) * sx), std::abs((layer.x + layer.width + dx) * sx));
      y_reach = std::max(std::abs((layer.y + dy) * sy), std::abs((layer.y + layer.height + dy) * sy));
    }
    // One width or height short of the limit of 128, to allow for a path that goes past its
    // layer's place. A crop to 12 pixels wide gives 1524, so a layer reaching that far is listed.
    // Each such layer gets its own message, because the text holds its name.
    if (x_reach >= 127 * width || y_reach >= 127 * height) {
      refusals.push_back("画布变换后图层“" + layer.name +
                         "”的矢量路径将超出文件可保存的范围（新画布宽或高的 128 倍）。"
                         "请将该图层移近画布，或裁剪更大的区域。");
    }
  }
  return refusals;
}

// A crop, resize or turn of the canvas, with the refusals beyond_file_reach foresees.
SessionCommand canvas_command(const SessionView& view, json command) {
  // Worked out first: the next line moves the command away, and beyond_file_reach has to read it.
  Refusals refusals = beyond_file_reach(view, command);
  return command_of(std::move(command), std::move(refusals));
}

// The view as a crop leaves it: the canvas cut to the crop, every place moved with it.
SessionView cropped(SessionView view, const json& crop) {
  // Only the canvas size and the places change. That is enough for canvas_command, which reads
  // nothing else but layer names; the selection and the other members still describe the view
  // before the crop.
  const int x = crop.at("x").get<int>(), y = crop.at("y").get<int>();
  view.width = crop.at("width").get<int>();
  view.height = crop.at("height").get<int>();
  for (SessionLayer& layer : view.layers) {
    layer.x -= x;
    layer.y -= y;
  }
  return view;
}

constexpr const char* kRetouchAreaLimit = "单次仿制/修复区域超过 400 万像素，请缩小画笔或分次处理。";

// The area of the box a clone or heal stroke's points span, widened by the brush on every side.
double retouch_span(const json& command) {
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  // The first point sets all four bounds. Starting from the zeros instead would stretch the box to
  // the origin.
  bool first = true;
  for (const json& point : command.at("points")) {
    const double x = point.at("x").get<double>();
    const double y = point.at("y").get<double>();
    min_x = first ? x : std::min(min_x, x);
    max_x = first ? x : std::max(max_x, x);
    min_y = first ? y : std::min(min_y, y);
    max_y = first ? y : std::max(max_y, y);
    first = false;
  }
  // The widening of both sides together: a size of 16 gives 35, so a stroke of a single point
  // spans 35 x 35 = 1225.
  const double margin = 2.0 * command.at("size").get<double>() + 3;
  return (max_x - min_x + margin) * (max_y - min_y + margin);
}

json on_layer(const char* op, const SessionLayer& layer) { return {{"op", op}, {"layerId", layer.id}}; }

// Returns null, and draws nothing from the rng, when no layer is accepted. The pointer leads into
// view.layers, so it holds only while the view lives and its list is unchanged.
template <class Accept>
const SessionLayer* pick_layer(const SessionView& view, SessionRng& rng, Accept accept) {
  std::vector<const SessionLayer*> found;
  for (const SessionLayer& layer : view.layers) {
    if (accept(layer)) found.push_back(&layer);
  }
  return found.empty() ? nullptr : rng.pick(found);
}

// Judged by the place in the snapshot alone, whatever the layer's type; callers that need a pixel
// layer use editable.
bool has_pixels(const SessionLayer& layer) { return layer.width > 0 && layer.height > 0; }
// A layer the pixel commands edit.
bool editable(const SessionLayer& layer) { return !layer.locked && layer.type == "pixel" && has_pixels(layer); }
bool unlocked(const SessionLayer& layer) { return !layer.locked; }

std::string hex_color(SessionRng& rng, bool with_alpha) {
  // The two forms also differ in case, lower with alpha and upper without, so a comparison of
  // colours must not depend on the case of the digits.
  char text[16];
  if (with_alpha) {
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", rng.between(0, 255), rng.between(0, 255),
                  rng.between(0, 255), rng.between(0, 255));
  } else {
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rng.between(0, 255), rng.between(0, 255),
                  rng.between(0, 255));
  }
  return text;
}

// A number the host might send: whole, or with a fraction that rounding must settle.
json coordinate(SessionRng& rng, int lo, int hi) {
  const int whole = rng.between(lo, hi);
  if (rng.chance(0.7)) return whole;
  // The fraction can step just outside the range: with lo = -10 the result may be -10.5, and with
  // hi = 100 it may be 100.75. Callers must not count on exact bounds.
  return whole + rng.pick(std::vector<double>{0.25, 0.5, -0.5, 0.75});
}

// The canvas widened by `margin` on every side, so strokes can begin or end outside it. plan_paint
// passes 0 for clone and heal.
json points_near(SessionRng& rng, const SessionView& view, int count, int margin) {
  json points = json::array();
  for (int i = 0; i < count; ++i) {
    points.push_back({{"x", coordinate(rng, -margin, view.width + margin)},
                      {"y", coordinate(rng, -margin, view.height + margin)}});
  }
  return points;
}

void brush_options(const SessionView& view, SessionRng& rng, json& command) {
  command["color"] = hex_color(rng, rng.chance(0.2));
  // Color and size are always sent; softness and opacity are often left out, so the command is
  // tried without them too. The largest size follows the document through SessionScale.
  command["size"] = rng.between(1, view.scale.brush_size);
  if (rng.chance(0.5)) command["softness"] = rng.between(0, 100);
  if (rng.chance(0.4)) command["opacity"] = std::round(rng.unit() * 100) / 100;
}

// "passThrough" is not in the list: it is for groups only, and plan_set_blend_mode adds it there.
// The batch planner picks from this list for any type of layer, so it must hold only modes that
// suit them all.
const std::vector<std::string>& mode_names() {
  static const std::vector<std::string> modes = {
      "normal",     "multiply",   "screen",     "overlay",     "darken",      "lighten",
      "colorDodge", "colorBurn",  "hardLight",  "softLight",   "difference",  "exclusion",
      "hue",        "saturation", "color",      "luminosity",  "linearBurn",  "linearDodge",
      "subtract",   "divide",     "vividLight", "linearLight", "pinLight",    "hardMix",
      "darkerColor", "lighterColor", "dissolve"};
  return modes;
}

// Adjustment settings of a random kind.
json adjustment_settings(SessionRng& rng) {
  switch (rng.between(0, 7)) {
    case 0: {
      const int black = rng.between(0, 60);
      // White starts one above black, so the two cannot meet or cross; black stops at 60, which
      // leaves the range for white wide.
      return {{"kind", "levels"}, {"black", black}, {"white", rng.between(black + 1, 255)},
              {"gammaPercent", rng.between(40, 250)}};
    }
    case 1: {
      json points = json::array({{{"x", 0}, {"y", rng.between(0, 60)}}});
      int x = 0;
      const int inner = rng.between(0, 3);
      for (int i = 0; i < inner; ++i) {
        // Each inner point lies 1 to 100 beyond the one before, so x rises strictly. Three inner
        // points reach at most 100, 200 and 254, so x + 1 is at most 201 and the range is not
        // empty. More inner points would need another step.
        x = rng.between(x + 1, std::min(254, x + 100));
        points.push_back({{"x", x}, {"y", rng.between(0, 255)}});
      }
      // Inner points stop at 254, so this last point stays to the right of them all.
      points.push_back({{"x", 255}, {"y", rng.between(180, 255)}});
      return {{"kind", "curves"}, {"points", points}};
    }
    case 2:
      return {{"kind", "hueSaturation"}, {"hue", rng.between(-180, 180)},
              {"saturation", rng.between(-100, 100)}, {"lightness", rng.between(-60, 60)}};
    case 3:
      return {{"kind", "colorBalance"}, {"cyanRed", rng.between(-100, 100)},
              {"magentaGreen", rng.between(-100, 100)}, {"yellowBlue", rng.between(-100, 100)}};
    case 4:
      return {{"kind", "invert"}};
    case 5:
      return {{"kind", "posterize"}, {"levels", rng.between(2, 8)}};
    case 6:
      return {{"kind", "threshold"}, {"level", rng.between(1, 255)}};
    default:
      return {{"kind", "brightnessContrast"}, {"brightness", rng.between(-100, 100)},
              {"contrast", rng.between(-50, 100)}};
  }
}

// Settings sit under "parameters", unlike the flat members of adjustment_settings. Both are
// objects meant to be merged into a command that already holds "op" and "layerId".
json filter_settings(SessionRng& rng) {
  switch (rng.between(0, 9)) {
    case 0: return {{"kind", "gaussian_blur"}, {"parameters", {{"radius", 0.3 + rng.unit() * 3}}}};
    case 1: return {{"kind", "box_blur"}, {"parameters", {{"radius", rng.between(1, 3)}}}};
    case 2:
      return {{"kind", "motion_blur"},
              {"parameters", {{"angle", rng.between(-180, 180)}, {"distance", rng.between(1, 8)}}}};
    case 3: return {{"kind", "sharpen"}, {"parameters", {{"amount", rng.between(0, 300)}}}};
    case 4:
      return {{"kind", "unsharp_mask"},
              {"parameters", {{"amount", rng.between(1, 300)}, {"radius", 0.5 + rng.unit() * 2},
                              {"threshold", rng.between(0, 20)}}}};
    case 5: return {{"kind", "high_pass"}, {"parameters", {{"radius", 0.5 + rng.unit() * 5}}}};
    case 6:
      // The noise seed is drawn from the session's rng as well, so the command itself fixes it and
      // a repeated session sends the same one.
      return {{"kind", "add_noise"},
              {"parameters", {{"amount", 1 + rng.unit() * 30},
                              {"distribution", rng.chance(0.5) ? "uniform" : "gaussian"},
                              {"monochromatic", rng.chance(0.5)}, {"seed", rng.between(0, 1000)}}}};
    case 7: return {{"kind", "desaturate"}, {"parameters", {{"amount", rng.between(0, 100)}}}};
    case 8: return {{"kind", "invert"}, {"parameters", {{"amount", rng.between(0, 100)}}}};
    default: return {{"kind", "sepia"}, {"parameters", {{"amount", rng.between(0, 100)}}}};
  }
}

// A host's rendering of text: dark strokes of glyph cells on transparency, edges soft.
HostImage text_raster(SessionRng& rng, int width, int height) {
  HostImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
  // Square glyph cells as tall as the image without its top and bottom rows: a height of 20 gives
  // cells of 18, so an image 140 wide has columns 0 to 7.
  const int cell = std::max(3, height - 2);
  const std::array<std::uint8_t, 3> ink{std::uint8_t(rng.between(0, 90)), std::uint8_t(rng.between(0, 90)),
                                        std::uint8_t(rng.between(0, 255))};
  const std::uint64_t shapes = rng.next();
  // The first and last rows are left transparent.
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int column = x / cell;
      const int u = x % cell;
      // Scales the row to the cell. From a height of 5 up the cell equals height - 2 and v is just
      // y - 1; the scaling matters only for lower images, where the cell is held at 3.
      const int v = (y - 1) * cell / std::max(1, height - 2);
      // Four bits of `shapes` for each column. The 64 bits serve 16 columns, after which they
      // repeat: column 17 has the glyph of column 1.
      const int glyph = int((shapes >> (column % 16 * 4)) & 15);
      // The bits switch on a left bar, a top bar and the two diagonals. A glyph of 0 stays blank,
      // like a space.
      const bool stroke = (glyph & 1 && u < 2) || (glyph & 2 && v < 2) || (glyph & 4 && u == v) ||
                          (glyph & 8 && u + v == cell - 1);
      // The last column of each cell stays clear, which keeps neighbouring glyphs apart.
      if (!stroke || u == cell - 1) continue;
      std::uint8_t* p = &image.rgba[(std::size_t(y) * width + x) * 4];
      p[0] = ink[0];
      p[1] = ink[1];
      p[2] = ink[2];
      // The outer column and row of a stroke are half transparent, so the raster has partial alpha
      // as well as full.
      p[3] = (u == 0 || v == 0) ? 128 : 255;
    }
  }
  return image;
}

// --- Layers ---------------------------------------------------------------------------

bool plan_add_layer(const SessionView&, SessionRng& rng, Commands& out) {
  json command = {{"op", "add_layer"}};
  if (rng.chance(0.7)) {
    command["name"] = rng.chance(0.5) ? "Layer " + std::to_string(rng.between(1, 99)) : "图层";
  }
  out.push_back(command_of(command));
  return true;
}

bool plan_add_group(const SessionView&, SessionRng& rng, Commands& out) {
  json command = {{"op", "add_group"}};
  if (rng.chance(0.7)) command["name"] = "Group " + std::to_string(rng.between(1, 99));
  out.push_back(command_of(command));
  return true;
}

bool plan_delete_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  // With a single layer left nothing is planned, so a session does not ask to delete its last one.
  if (view.layers.size() < 2) return false;
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  out.push_back(command_of(on_layer("delete_layer", *layer)));
  return true;
}

bool plan_duplicate_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer&) { return true; });
  if (layer == nullptr) return false;
  out.push_back(command_of(on_layer("duplicate_layer", *layer), kSmartFilterCopies));
  return true;
}

bool plan_rename_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  json command = on_layer("rename_layer", *layer);
  command["name"] = rng.chance(0.5) ? "名字 " + std::to_string(rng.between(0, 9)) : "Renamed";
  out.push_back(command_of(command));
  return true;
}

bool plan_set_visible(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer&) { return true; });
  if (layer == nullptr) return false;
  json command = on_layer("set_visible", *layer);
  // One time in five the present state is sent again, a command that changes nothing.
  command["visible"] = rng.chance(0.8) ? !layer->visible : layer->visible;
  out.push_back(command_of(command));
  return true;
}

bool plan_set_opacity(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  json command = on_layer("set_opacity", *layer);
  // Four kinds of value: a long fraction, whole hundredths, the two ends, and a middle range from
  // 0.2 to 0.8.
  switch (rng.between(0, 3)) {
    case 0: command["opacity"] = rng.unit(); break;
    case 1: command["opacity"] = std::round(rng.unit() * 100) / 100; break;
    case 2: command["opacity"] = rng.chance(0.5) ? 0.0 : 1.0; break;
    default: command["opacity"] = 0.2 + rng.unit() * 0.6; break;
  }
  out.push_back(command_of(command));
  return true;
}

bool plan_set_blend_mode(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  json command = on_layer("set_blend_mode", *layer);
  // "passThrough" is offered to groups only; the type is tested first, so for other layers no
  // chance is drawn.
  command["blendMode"] = layer->type == "group" && rng.chance(0.3) ? std::string("passThrough")
                                                                   : rng.pick(mode_names());
  out.push_back(command_of(command));
  return true;
}

bool plan_set_clipping(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  json command = on_layer("set_clipping", *layer);
  command["clipping"] = !layer->clipping;
  // The view does not tell whether a usable base lies below the layer, so the refusal is accepted
  // each time, also when clipping is being switched off.
  out.push_back(command_of(command, {"剪贴图层下方需要可用的像素或分组基础图层。"}));
  return true;
}

bool plan_set_locked(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer& l) { return l.locked; });
  // Locked layers come first, seven times in ten when there are any. Most planners pass over
  // locked layers, so without this preference locks would pile up and leave them little to work
  // on.
  if (layer == nullptr || rng.chance(0.3)) layer = pick_layer(view, rng, [](const SessionLayer&) { return true; });
  if (layer == nullptr) return false;
  json command = on_layer("set_locked", *layer);
  command["locked"] = !layer->locked;
  out.push_back(command_of(command));
  return true;
}

bool plan_move_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  json command = on_layer("move_layer", *layer);
  if (rng.chance(0.2)) {
    // Wholly off the canvas, on one side.
    const int w = std::max(layer->width, 1);
    const int h = std::max(layer->height, 1);
    // At x = view.width the layer starts in the first column past the canvas, and at x = -w its
    // right edge is at 0. With w = 30 the left side gives -30 to -70. Since x alone clears the
    // canvas, y may be anywhere.
    command["x"] = rng.chance(0.5) ? view.width + rng.between(0, 40) : -w - rng.between(0, 40);
    command["y"] = rng.chance(0.5) ? rng.between(0, view.height) : view.height + rng.between(0, 40);
    if (rng.chance(0.3)) command["y"] = -h - rng.between(0, 20);
  } else {
    // From half a canvas before the origin to the far edge, so the layer may be partly on the
    // canvas, wholly on it or off it.
    command["x"] = coordinate(rng, -view.width / 2, view.width);
    command["y"] = coordinate(rng, -view.height / 2, view.height);
  }
  out.push_back(command_of(command, kPartialLocks));
  return true;
}

bool plan_reorder_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  json command = on_layer("reorder_layer", *layer);
  // The siblings include the layer itself, so the range has at least the index 0; among three
  // siblings it is 0 to 2.
  command["index"] = rng.between(0, int(view.siblings(*layer).size()) - 1);
  out.push_back(command_of(command));
  return true;
}

bool plan_move_to_group(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  const SessionLayer* group = pick_layer(view, rng, [&](const SessionLayer& g) {
    // `within` counts a layer as within itself, so this keeps a group from being moved into itself
    // or into a group nested in it, which would close a loop of parents.
    return g.type == "group" && !g.locked && !view.within(g.id, layer->id);
  });
  json command = on_layer("move_to_group", *layer);
  // With no fitting group, or one time in five, the command goes without "parentId".
  if (group != nullptr && rng.chance(0.8)) command["parentId"] = group->id;
  out.push_back(command_of(command));
  return true;
}

bool plan_ungroup_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* group =
      pick_layer(view, rng, [](const SessionLayer& l) { return l.type == "group" && !l.locked; });
  if (group == nullptr) return false;
  out.push_back(command_of(on_layer("ungroup_layer", *group)));
  return true;
}

bool plan_select_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer&) { return true; });
  if (layer == nullptr) return false;
  out.push_back(command_of(on_layer("select_layer", *layer)));
  return true;
}

// --- Masks ----------------------------------------------------------------------------

bool plan_add_mask(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer& l) { return !l.locked && !l.mask; });
  if (layer == nullptr) return false;
  out.push_back(command_of(on_layer("add_mask", *layer)));
  return true;
}

bool plan_mask_op(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer& l) { return !l.locked && l.mask; });
  if (layer == nullptr) return false;
  switch (rng.between(0, 3)) {
    case 0: out.push_back(command_of(on_layer("remove_mask", *layer))); break;
    case 1: out.push_back(command_of(on_layer("invert_mask", *layer))); break;
    case 2: {
      json command = on_layer("set_mask_enabled", *layer);
      command["enabled"] = rng.chance(0.5);
      out.push_back(command_of(command));
      break;
    }
    default: {
      json command = on_layer("stroke", *layer);
      command["target"] = "mask";
      // Points may lie up to 10 pixels off the canvas. The stroke goes through the selection like
      // one on pixels, so it takes the refusals of gated.
      command["points"] = points_near(rng, view, rng.between(1, 5), 10);
      brush_options(view, rng, command);
      command["erase"] = rng.chance(0.2);
      out.push_back(command_of(command, gated(view)));
      break;
    }
  }
  return true;
}

bool plan_put_mask(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  SessionCommand command = command_of(on_layer("put_mask", *layer));
  command.command["x"] = coordinate(rng, -view.width / 4, view.width);
  command.command["y"] = coordinate(rng, -view.height / 4, view.height);
  // The image is opaque, so the mask's variety comes from its colours and not from its alpha. Its
  // sides are held to the canvas and to the session's image_side.
  command.image = session_image(rng, std::min(view.width, view.scale.image_side),
                                std::min(view.height, view.scale.image_side), true);
  out.push_back(std::move(command));
  return true;
}

// --- Selections -----------------------------------------------------------------------

std::string selection_mode(SessionRng& rng) {
  // Half of the selections replace the old one; the others combine with it, which can leave a
  // selection that is active but empty.
  return rng.chance(0.5) ? "replace" : rng.pick(std::vector<std::string>{"add", "subtract", "intersect"});
}

bool plan_selection(const SessionView& view, SessionRng& rng, Commands& out) {
  switch (rng.between(0, 6)) {
    case 0:
    case 1: {
      json command = {{"op", rng.chance(0.6) ? "set_selection" : "set_ellipse_selection"},
                      {"x", coordinate(rng, -view.width / 4, view.width - 1)},
                      {"y", coordinate(rng, -view.height / 4, view.height - 1)},
                      {"width", rng.between(1, view.width)},
                      {"height", rng.between(1, view.height)},
                      {"mode", selection_mode(rng)}};
      // The rectangle can miss the canvas: on one 100 wide, x = -25 with a width of 10 ends at
      // -15. The planner does not rule this out but lists the refusal.
      out.push_back(command_of(command, {"选区未覆盖画布。"}));
      return true;
    }
    case 2:
      out.push_back(command_of({{"op", "set_lasso_selection"},
                                {"points", points_near(rng, view, rng.between(3, 7), 8)},
                                {"mode", selection_mode(rng)}},
                               {"套索未覆盖画布。"}));
      return true;
    case 3: out.push_back(command_of({{"op", "clear_selection"}})); return true;
    case 4: out.push_back(command_of({{"op", "select_all"}})); return true;
    case 5: out.push_back(command_of({{"op", "invert_selection"}})); return true;
    default: {
      json command = {{"op", "wand"},
                      {"x", rng.between(0, view.width - 1)},
                      {"y", rng.between(0, view.height - 1)},
                      {"tolerance", rng.between(0, 80)},
                      {"contiguous", rng.chance(0.6)},
                      {"mode", selection_mode(rng)}};
      const SessionLayer* layer =
          pick_layer(view, rng, [](const SessionLayer& l) { return l.type != "group" && has_pixels(l); });
      // Without a layer to sample, "sampleMerged" is the only way left; otherwise it is taken
      // three times in ten. The command names either a layer or the merged picture, not both.
      if (layer == nullptr || rng.chance(0.3)) {
        command["sampleMerged"] = true;
      } else {
        command["layerId"] = layer->id;
      }
      out.push_back(command_of(command, {"请在图层像素内点选。"}));
      return true;
    }
  }
}

// --- Painting, filters and adjustments --------------------------------------------------

bool plan_paint(const SessionView& view, SessionRng& rng, Commands& out) {
  // All ways of painting need an unlocked pixel layer with a size. When there is none the planner
  // gives up, and plan_commands draws another.
  const SessionLayer* layer = pick_layer(view, rng, editable);
  if (layer == nullptr) return false;
  switch (rng.between(0, 5)) {
    case 0:
    case 1: {
      json command = on_layer("stroke", *layer);
      command["points"] = points_near(rng, view, rng.between(1, 6), 10);
      brush_options(view, rng, command);
      if (rng.chance(0.2)) command["erase"] = true;
      out.push_back(command_of(command, gated(view)));
      return true;
    }
    case 2: {
      json command = on_layer(rng.chance(0.6) ? "fill" : "clear_pixels", *layer);
      // Clearing takes no brush members, so only a fill gets them.
      if (command["op"] == "fill") brush_options(view, rng, command);
      out.push_back(command_of(command, gated(view)));
      return true;
    }
    case 3: {
      json command = on_layer("shape", *layer);
      command["kind"] = rng.pick(std::vector<std::string>{"rectangle", "ellipse", "line"});
      command["x"] = coordinate(rng, -10, view.width);
      command["y"] = coordinate(rng, -10, view.height);
      command["width"] = rng.between(1, view.width);
      command["height"] = rng.between(1, view.height);
      command["fill"] = rng.chance(0.6);
      brush_options(view, rng, command);
      out.push_back(command_of(command, gated(view)));
      return true;
    }
    default: {
      const bool heal = rng.chance(0.5);
      json command = on_layer(heal ? "heal" : "clone", *layer);
      command["points"] = points_near(rng, view, rng.between(1, 4), 0);
      command["size"] = rng.between(2, 16);
      if (rng.chance(0.5)) command["softness"] = rng.between(0, 100);
      // A clone always names its source point; a heal does so half the time and is otherwise sent
      // without one.
      if (!heal || rng.chance(0.5)) {
        command["sourceX"] = rng.between(0, view.width - 1);
        command["sourceY"] = rng.between(0, view.height - 1);
      }
      Refusals refusals = {"笔迹未覆盖图层像素。", "取样点或笔迹未覆盖可修复像素。", "当前修复区域周围没有可用的取样区域。"};
      // One stroke retouches at most 4 million pixels of the box its points and brush span
      // (within the layer's pixels, which the snapshot does not size exactly).
      if (retouch_span(command) > 4'000'000) refusals.push_back(kRetouchAreaLimit);
      out.push_back(command_of(command, gated(view, std::move(refusals))));
      return true;
    }
  }
}

bool plan_filter(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, editable);
  if (layer == nullptr) return false;
  json command = on_layer("filter", *layer);
  // Merges "kind" and "parameters" in beside "op" and "layerId". The settings must not hold
  // members with those two names, or they would overwrite them.
  command.update(filter_settings(rng));
  out.push_back(command_of(command, gated(view)));
  return true;
}

bool plan_adjust(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, editable);
  if (layer == nullptr) return false;
  json command = on_layer("adjust", *layer);
  command.update(adjustment_settings(rng));
  out.push_back(command_of(command, gated(view)));
  return true;
}

bool plan_add_adjustment(const SessionView&, SessionRng& rng, Commands& out) {
  json command = {{"op", "add_adjustment"}};
  command.update(adjustment_settings(rng));
  out.push_back(command_of(command));
  return true;
}

// New settings, of a kind picked at random (so mostly another kind), for an adjustment layer:
// the engine's own and Photoshop's alike.
bool plan_set_adjustment(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer =
      pick_layer(view, rng, [](const SessionLayer& l) { return l.type == "adjustment" && !l.locked; });
  if (layer == nullptr) return false;
  json command = on_layer("set_adjustment", *layer);
  command.update(adjustment_settings(rng));
  // The planner does not pass over kinds that are kept undrawn, so the refusal is tried as well;
  // for a drawn kind no refusal is accepted.
  out.push_back(command_of(command, layer->adjustment_drawn ? Refusals{} : Refusals{kKeptAdjustmentSettings}));
  return true;
}

// --- Canvas and layer geometry ----------------------------------------------------------

// A crop that leaves `layer` wholly off the canvas: a rectangle within the strip of the canvas
// beside the layer on one side; none when no side leaves a strip 12 pixels across.
std::optional<json> crop_cutting_away(const SessionView& view, SessionRng& rng, const SessionLayer& layer) {
  struct Strip {
    int x0, y0, x1, y1;
  };
  std::vector<Strip> strips;
  // Canvas columns up to `left` lie before the layer and those from `right` on lie after it. The
  // clamps make a layer wholly to the right of the canvas leave the full width on its left, and
  // one wholly to the left leave it all on its right.
  const int left = std::min(view.width, layer.x);
  const int right = std::max(0, layer.x + layer.width);
  const int top = std::min(view.height, layer.y);
  const int bottom = std::max(0, layer.y + layer.height);
  // On a 100 x 80 canvas, a layer at (60, 0) of 30 x 80 leaves 60 columns on its left, 10 on its
  // right and no rows above or below. Only the left strip, 60 x 80, is wide enough.
  if (left >= 12) strips.push_back({0, 0, left, view.height});
  if (view.width - right >= 12) strips.push_back({right, 0, view.width, view.height});
  if (top >= 12) strips.push_back({0, 0, view.width, top});
  if (view.height - bottom >= 12) strips.push_back({0, bottom, view.width, view.height});
  // Each strip was tested across its narrow side only. Its other side is the whole canvas, which
  // must also hold 12 pixels or the ranges below would be empty.
  if (strips.empty() || view.height < 12 || view.width < 12) return std::nullopt;
  const Strip& strip = rng.pick(strips);
  const int width = rng.between(12, strip.x1 - strip.x0);
  const int height = rng.between(12, strip.y1 - strip.y0);
  // The size is drawn first and the corner then kept within what remains, so the crop stays inside
  // the strip and clear of the layer.
  const int x = rng.between(strip.x0, strip.x1 - width);
  const int y = rng.between(strip.y0, strip.y1 - height);
  return json{{"op", "crop"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// A crop that cuts a layer away, text, shapes and parked layers first among them.
bool plan_cut_away_crop(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer& l) {
    return has_pixels(l) && (l.type == "text" || l.type == "vector" || l.type == "smartObject");
  });
  if (layer == nullptr || rng.chance(0.3)) layer = pick_layer(view, rng, has_pixels);
  if (layer == nullptr) return false;
  // Only the one picked layer is tried. If no side leaves room the planner fails, even where
  // another layer could have been cut away.
  std::optional<json> crop = crop_cutting_away(view, rng, *layer);
  if (!crop) return false;
  out.push_back(canvas_command(view, *crop));
  return true;
}

// Strokes of the eraser over the whole of the layer's bounds, or nothing when they would
// pass the brush-work limit. A stroke reaches only kPaintCanvasMargin beyond the canvas: the
// points keep within it, and of a layer farther out only the part within reach goes.
std::optional<SessionCommand> erasing_all(const SessionView& view, const SessionLayer& layer) {
  constexpr int kLargestBrush = 1000;
  json command = on_layer("stroke", layer);
  command["erase"] = true;
  command["softness"] = 0;
  json points = json::array();
  const double diagonal = std::hypot(layer.width, layer.height);
  int size = kLargestBrush;
  // A round dab covers the layer when its diameter is at least the diagonal. A layer of 300 x 400
  // has a diagonal of 500 and gets a brush of 504; the 4 extra pixels take up the rounding of the
  // size and of the middle point.
  if (diagonal + 4 <= kLargestBrush) {
    // One dab over the middle covers the layer.
    size = int(std::ceil(diagonal)) + 4;
    points.push_back({{"x", layer.x + layer.width / 2}, {"y", layer.y + layer.height / 2}});
  } else {
    // Rows a radius apart, each drawn across the layer and a radius beyond it.
    const int radius = size / 2;
    // For a layer 1000 high at y = 0 and a radius of 500, rows run at 0, 500 and 1000. The bound
    // goes half a radius past the bottom so that the lower edge is not left to the rim of the last
    // row.
    for (int y = layer.y; y < layer.y + layer.height + radius / 2; y += radius) {
      // Each row adds two points, so this alternates from row to row. The line goes back and
      // forth, and the link between two rows runs down beside the layer instead of back across it.
      const bool rightwards = points.size() % 4 == 0;
      const int from = rightwards ? layer.x - radius : layer.x + layer.width + radius;
      const int to = rightwards ? layer.x + layer.width + radius : layer.x - radius;
      points.push_back({{"x", from}, {"y", y}});
      points.push_back({{"x", to}, {"y", y}});
    }
  }
  // Clamped after the rows are laid out and before the dabs are counted, so the count is of the
  // stroke that is really sent.
  for (json& point : points) {
    point["x"] = std::clamp(point.at("x").get<int>(), -kPaintCanvasMargin, view.width + kPaintCanvasMargin);
    point["y"] = std::clamp(point.at("y").get<int>(), -kPaintCanvasMargin, view.height + kPaintCanvasMargin);
  }
  // The dabs the brush sets: one at the first point, and one a spacing apart along each
  // segment, each a square of the brush's side and a margin.
  const int radius = size / 2;
  const double spacing = std::max(1.0, 0.3 * radius);
  // The estimate adds up whole segments, at least one dab for each, even where two points have
  // been clamped to the same place.
  double dabs = 1;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double dx = points[i].at("x").get<double>() - points[i - 1].at("x").get<double>();
    const double dy = points[i].at("y").get<double>() - points[i - 1].at("y").get<double>();
    dabs += std::max(1.0, std::ceil(std::hypot(dx, dy) / spacing));
  }
  // For the largest brush a dab counts as 1003 x 1003, so 397 dabs still fit and 398 do not. Past
  // the limit plan_empty_layer clears the pixels instead.
  if (dabs * (2.0 * radius + 3) * (2.0 * radius + 3) > 400'000'000) return std::nullopt;
  command["size"] = size;
  command["points"] = points;
  return command_of(command, kPartialLocks);
}

// A shape, text or smart object made pixels and then emptied: cleared, erased all over, or
// cut away by a crop.
bool plan_empty_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer =
      pick_layer(view, rng, [](const SessionLayer& l) { return !l.locked && has_pixels(l) && rasterizable(l); });
  if (layer == nullptr) return false;
  // Has to come first: the later commands work on pixels, and the layer is still a shape, text or
  // smart object.
  out.push_back(command_of(on_layer("rasterize_layer", *layer), kPartialLocks));
  const int way = rng.between(0, 2);
  if (way == 2) {
    // The crop is planned from the layer's place in the view, before it is rasterized. When no
    // strip is wide enough, control falls through to clearing the pixels.
    if (std::optional<json> crop = crop_cutting_away(view, rng, *layer)) {
      out.push_back(canvas_command(view, *crop));
      return true;
    }
  }
  // Clearing and erasing act on the selection only: the whole layer is to go.
  if (view.selection_active) out.push_back(command_of({{"op", "clear_selection"}}));
  // Only way 1 tries the eraser. Clearing serves way 0, a crop that found no room, and an eraser
  // stroke that would cost too much.
  std::optional<SessionCommand> erase = way == 1 ? erasing_all(view, *layer) : std::nullopt;
  out.push_back(erase ? std::move(*erase) : command_of(on_layer("clear_pixels", *layer), kPartialLocks));
  return true;
}

// A crop with a corner inside `layer`, so that its edges cut through the layer: a shape's
// stroke and effects then reach past the new canvas. None when the layer shows no 2 x 2
// pixels on the canvas or the crop would be less than 12 pixels across.
std::optional<json> crop_through(const SessionView& view, SessionRng& rng, const SessionLayer& layer) {
  const int x0 = std::max(0, layer.x);
  const int y0 = std::max(0, layer.y);
  const int x1 = std::min(view.width, layer.x + layer.width);
  const int y1 = std::min(view.height, layer.y + layer.height);
  // Two pixels each way leave at least one place for a cut strictly inside: from x0 = 10 to x1 =
  // 12 only 11 is left.
  if (x1 - x0 < 2 || y1 - y0 < 2) return std::nullopt;
  const int cx = rng.between(x0 + 1, x1 - 1);
  const int cy = rng.between(y0 + 1, y1 - 1);
  const bool keep_right = rng.chance(0.5);
  const bool keep_bottom = rng.chance(0.5);
  // The point (cx, cy) splits the canvas into four parts, and the two coins choose which one
  // stays. On a canvas 200 wide with cx = 70, keeping the right gives x = 70 and width 130, and
  // keeping the left gives x = 0 and width 70.
  const int x = keep_right ? cx : 0;
  const int y = keep_bottom ? cy : 0;
  const int width = keep_right ? view.width - cx : cx;
  const int height = keep_bottom ? view.height - cy : cy;
  if (width < 12 || height < 12) return std::nullopt;
  return json{{"op", "crop"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

bool plan_crop(const SessionView& view, SessionRng& rng, Commands& out) {
  // From 24 pixels up, a corner at half the canvas still leaves 12 pixels of it, and the ranges
  // for the size below are not empty.
  if (view.width < 24 || view.height < 24) return false;
  if (rng.chance(0.5)) {
    // Through a shape (most of the corpus's carry effects) or, now and then, any layer.
    const SessionLayer* layer =
        pick_layer(view, rng, [](const SessionLayer& l) { return has_pixels(l) && l.type == "vector"; });
    if (layer == nullptr || rng.chance(0.25)) layer = pick_layer(view, rng, has_pixels);
    if (layer != nullptr) {
      // A crop that does not fit drops through to the free crop below, so plan_crop still gives a
      // command.
      if (std::optional<json> crop = crop_through(view, rng, *layer)) {
        out.push_back(canvas_command(view, *crop));
        return true;
      }
    }
  }
  const int x = rng.between(-view.width / 8, view.width / 2);
  const int y = rng.between(-view.height / 8, view.height / 2);
  // A negative x adds empty columns, so the width grows by as many: at x = -10 it is at least 22,
  // of which 12 lie on the old canvas. The crop may also run past the far edge.
  const int width = rng.between(std::max(12, 12 - x), view.width);
  const int height = rng.between(std::max(12, 12 - y), view.height);
  out.push_back(canvas_command(view, {{"op", "crop"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}}));
  return true;
}

// width x height shrunk, keeping its proportions, to an area of at most max_area; each side at
// least `least`.
std::pair<int, int> within_area(double width, double height, std::int64_t max_area, int least) {
  const double area = width * height;
  if (area > double(max_area)) {
    // The square root shares the cut between both sides: 4000 x 3000 with a limit of 3 million is
    // four times too large, so each side is halved to 2000 x 1500.
    const double shrink = std::sqrt(double(max_area) / area);
    width *= shrink;
    height *= shrink;
  }
  return {std::max(least, int(width)), std::max(least, int(height))};
}

bool plan_resize(const SessionView& view, SessionRng& rng, Commands& out) {
  const double fx = 0.5 + rng.unit();
  // Half of the resizes keep the proportions; the others stretch each axis on its own, between 0.5
  // and 1.5 times.
  const double fy = rng.chance(0.5) ? fx : 0.5 + rng.unit();
  const auto [width, height] = within_area(view.width * fx, view.height * fy, view.scale.max_area, 12);
  out.push_back(canvas_command(view, {{"op", "resize"}, {"width", width}, {"height", height}}));
  return true;
}

bool plan_rotate(const SessionView& view, SessionRng& rng, Commands& out) {
  json degrees = rng.pick(std::vector<int>{90, -90, 180, 270});
  if (rng.chance(0.3)) {
    // The added half keeps the angle off whole degrees and off 0, so the new canvas is always
    // larger than the old one.
    const double turn = rng.between(-45, 45) + 0.5;
    // When the grown canvas would be too large, the quarter or half turn picked above stays. Those
    // need no such test, since swapping the sides leaves the area as it was.
    if (rotated_area(view, turn) <= double(view.scale.max_area)) degrees = turn;
  }
  out.push_back(canvas_command(view, {{"op", "rotate"}, {"degrees", degrees}}));
  return true;
}

bool plan_flip_layer(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, editable);
  if (layer == nullptr) return false;
  json command = on_layer("flip_layer", *layer);
  // Half of the flips go without an axis; the others name one.
  if (rng.chance(0.5)) command["axis"] = rng.chance(0.5) ? "horizontal" : "vertical";
  out.push_back(command_of(command));
  return true;
}

// "scale_layer" or "transform_layer": a transformable smart object and a plain pixel layer
// take any size; other smart objects may be refused.
bool plan_scale(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer& l) {
    // A pixel layer with a mask is left out, as scaling it alone is refused. A vector mask does
    // not show in the view, so that refusal is still listed below for pixel layers.
    return !l.locked && has_pixels(l) && ((l.type == "pixel" && !l.mask) || l.type == "smartObject");
  });
  if (layer == nullptr) return false;
  const bool move = rng.chance(0.5);
  json command = on_layer(move ? "transform_layer" : "scale_layer", *layer);
  const double fx = 0.3 + rng.unit() * 1.4;
  const double fy = 0.3 + rng.unit() * 1.4;
  // Rounding can bring a thin side to 0, as with 1 x 0.3, and the least side of 1 lifts it again.
  const auto [width, height] = within_area(std::round(layer->width * fx), std::round(layer->height * fy),
                                           view.scale.max_area, 1);
  command["width"] = width;
  command["height"] = height;
  if (move) {
    command["x"] = coordinate(rng, -view.width / 4, view.width);
    command["y"] = coordinate(rng, -view.height / 4, view.height);
  }
  Refusals refusals = kPartialLocks;
  if (layer->type == "pixel") refusals.push_back("带蒙版图层暂不支持独立缩放。");  // a vector mask
  if (layer->type == "smartObject" && !layer->transformable) refusals = joined(refusals, kSmartObjectScaling);
  out.push_back(command_of(command, refusals));
  return true;
}

bool plan_layer_kind(const SessionView& view, SessionRng& rng, Commands& out) {
  switch (rng.between(0, 2)) {
    case 0: {
      const SessionLayer* layer =
          pick_layer(view, rng, [](const SessionLayer& l) { return !l.locked && rasterizable(l); });
      if (layer == nullptr) return false;
      out.push_back(command_of(on_layer("rasterize_layer", *layer), kPartialLocks));
      return true;
    }
    case 1: {
      const SessionLayer* layer = pick_layer(view, rng, [&](const SessionLayer& l) {
        // A layer that comes first among its siblings has none below it to merge with. Comparing
        // addresses works because siblings points into the same list of layers that pick_layer
        // walks.
        return !l.locked && view.siblings(l).front() != &l;
      });
      if (layer == nullptr) return false;
      // The state of the lower layer is not examined here, so its lock and both layers' blending
      // and clipping are left to the refusals.
      out.push_back(command_of(on_layer("merge_down", *layer),
                               joined({"下方图层已锁定，不能合并。",
                                       "当前合并仅支持两个普通混合、非剪贴的非分组图层。"},
                                      kPartialLocks)));
      return true;
    }
    default: {
      const SessionLayer* layer = pick_layer(view, rng, editable);
      if (layer == nullptr) return false;
      out.push_back(command_of(on_layer("convert_smart_object", *layer)));
      return true;
    }
  }
}

// --- Pixels from the host ---------------------------------------------------------------

bool plan_add_image(const SessionView& view, SessionRng& rng, Commands& out) {
  SessionCommand command = command_of({{"op", "add_image"}});
  if (rng.chance(0.5)) command.command["name"] = "Photo";
  command.command["x"] = coordinate(rng, -view.width / 4, view.width);
  command.command["y"] = coordinate(rng, -view.height / 4, view.height);
  // Up to twice the canvas on each side, so an added image can cover it all and hang over;
  // image_side holds it down on large documents.
  command.image = session_image(rng, std::min(2 * view.width, view.scale.image_side),
                                std::min(2 * view.height, view.scale.image_side), rng.chance(0.4));
  out.push_back(std::move(command));
  return true;
}

// Shared by plan_place_image and the placement edit. It sends no position, and "fitToCanvas" only
// now and then.
SessionCommand placed_image(const SessionView& view, SessionRng& rng) {
  SessionCommand command = command_of({{"op", "place_image"}});
  if (rng.chance(0.5)) command.command["name"] = "Logo";
  if (rng.chance(0.3)) command.command["fitToCanvas"] = rng.chance(0.5);
  command.image = session_image(rng, std::min(view.width * 3 / 2, view.scale.image_side),
                                std::min(view.height * 3 / 2, view.scale.image_side), rng.chance(0.4));
  return command;
}

bool plan_place_image(const SessionView& view, SessionRng& rng, Commands& out) {
  out.push_back(placed_image(view, rng));
  return true;
}

bool plan_set_text(const SessionView& view, SessionRng& rng, Commands& out) {
  // A text of spaces the host draws as nothing at all: the layer keeps its transparent box.
  static const std::vector<std::string> texts = {"Hello", "标题文字", "Line one\nLine two", "A", "Sale 50%",
                                                 "多行\r\n文本", "   "};
  static const std::vector<std::string> families = {"sans-serif", "Helvetica", "Arial", "PingFang SC"};
  const int height = rng.between(8, 36);
  // The raster's size does not depend on the text picked: the strokes only stand in for glyphs.
  // Twice the canvas width keeps it modest on narrow documents.
  const int width = rng.between(6, std::min(140, 2 * view.width));
  SessionCommand command = command_of({{"op", "set_text"}, {"text", rng.pick(texts)}});
  // A pixel layer may be the target too, so "set_text" is also tried on a layer that holds no text
  // yet.
  const SessionLayer* layer = pick_layer(view, rng, [](const SessionLayer& l) {
    return !l.locked && (l.type == "text" || (l.type == "pixel" && has_pixels(l)));
  });
  json& c = command.command;
  if (layer != nullptr && rng.chance(0.4)) {
    c["layerId"] = layer->id;
    command.may_refuse = kPartialLocks;
    if (layer->text.is_object() && rng.chance(0.7)) {
      // A host edits the text it shows: it sends back the whole model the snapshot gives,
      // with one thing changed, and draws the glyphs again.
      for (const std::string& member : text_model_members()) {
        if (layer->text.contains(member)) c[member] = layer->text.at(member);
      }
      switch (rng.between(0, 2)) {
        case 0: break;  // the new text picked above
        case 1: c["fontSize"] = rng.between(8, 72); break;
        default: c["color"] = hex_color(rng, false); break;
      }
      // Taken after the one change, so the expected model holds the new value beside the old ones.
      // "op" and "layerId" belong to the command and not to the model, so they come out.
      command.expect_text = c;
      command.expect_text.erase("op");
      command.expect_text.erase("layerId");
      command.image = text_raster(rng, width, height);
      out.push_back(std::move(command));
      return true;
    }
  } else if (rng.chance(0.5)) {
    c["name"] = "Title";
  }
  if (rng.chance(0.7)) c["fontFamily"] = rng.pick(families);
  c["fontSize"] = rng.between(8, 72);
  c["color"] = hex_color(rng, false);
  if (rng.chance(0.3)) c["bold"] = rng.chance(0.5);
  if (rng.chance(0.3)) c["italic"] = rng.chance(0.5);
  if (rng.chance(0.3)) c["alignment"] = rng.between(0, 6);  // justified settings too
  if (rng.chance(0.3)) c["autoLeading"] = 0.5 + rng.unit() * 2;
  if (rng.chance(0.3)) c["baseline"] = rng.between(0, height);
  if (rng.chance(0.3)) c["textWidth"] = rng.between(1, 400);
  if (layer == nullptr || rng.chance(0.8)) {
    if (rng.chance(0.15)) {
      // At x = view.width or beyond the text lies off the canvas whatever its y, so y may still
      // overlap the canvas's rows.
      c["x"] = view.width + rng.between(0, 60);  // off the canvas, where a later crop may leave it
      c["y"] = view.height + rng.between(-height, 60);
    } else {
      c["x"] = coordinate(rng, -width / 2, view.width);
      c["y"] = coordinate(rng, -height / 2, view.height);
    }
  }
  // The text model of the layer shows every member sent.
  command.expect_text = json::object();
  // Only members of the model are expected back; a name or a position is sent but not looked for
  // in the text.
  for (const std::string& member : text_model_members()) {
    if (c.contains(member)) command.expect_text[member] = c.at(member);
  }
  command.image = text_raster(rng, width, height);
  // Spaces draw nothing, so the raster is wiped while its size stays.
  if (c.at("text") == "   ") std::fill(command.image->rgba.begin(), command.image->rgba.end(), std::uint8_t{0});
  out.push_back(std::move(command));
  return true;
}

// A text layer cut away by a crop, moved by a turn of the canvas, or both, then given new text
// where it is, as a host edits the text it shows: the model sent back, no "x" and "y".
bool plan_text_where_it_is(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer =
      pick_layer(view, rng, [](const SessionLayer& l) {
        return l.type == "text" && l.text.is_object() && !l.locked;
      });
  if (layer == nullptr) return false;
  // 0: cut away; 1: turned; 2: cut away, then turned; 3: cut away, then moved along one axis
  const int way = rng.between(0, 3);
  // Way 1 skips the crop. A text without a size has no place to cut away, so nothing is added for
  // it here.
  if (way != 1 && has_pixels(*layer)) {
    if (std::optional<json> crop = crop_cutting_away(view, rng, *layer)) out.push_back(canvas_command(view, *crop));
  }
  // Moves only when a crop was really planned. Otherwise way 3 goes on to the turn below, so the
  // new text always follows at least one command that changed the canvas.
  if (way == 3 && !out.empty()) {
    // The host moves the text it no longer sees from where the snapshot says it stands.
    const char* axis = rng.chance(0.5) ? "x" : "y";
    out.push_back(
        command_of({{"op", "move_layer"}, {"layerId", layer->id}, {axis, rng.between(-40, 40)}}, kPartialLocks));
  } else if (way != 0 || out.empty()) {
    // Reached by ways 1 and 2, and by any way whose crop was not possible; way 0 with its crop
    // done skips it.
    json degrees = rng.pick(std::vector<int>{90, -90, 180});
    if (rng.chance(0.3)) {
      const double turn = rng.between(-45, 45) + 0.5;
      // A crop before the turn only makes the canvas smaller.
      if (rotated_area(view, turn) <= double(view.scale.max_area)) degrees = turn;
    }
    // The turn is of the canvas the crop before it left.
    const SessionView turned = out.empty() ? view : cropped(view, out.front().command);
    out.push_back(canvas_command(turned, {{"op", "rotate"}, {"degrees", degrees}}));
  }
  SessionCommand edit = command_of(on_layer("set_text", *layer), kPartialLocks);
  for (const std::string& member : text_model_members()) {
    if (layer->text.contains(member)) edit.command[member] = layer->text.at(member);
  }
  // Nothing is changed in this edit: the same model goes out and is expected back, while the crop,
  // turn or move before it has altered where the layer stands.
  edit.expect_text = edit.command;
  edit.expect_text.erase("op");
  edit.expect_text.erase("layerId");
  const int width = rng.between(6, std::min(140, 2 * view.width));
  const int height = rng.between(8, 36);
  edit.image = text_raster(rng, width, height);
  out.push_back(std::move(edit));
  return true;
}

bool plan_set_layer_pixels(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer = pick_layer(view, rng, editable);
  if (layer == nullptr) return false;
  SessionCommand command = command_of(on_layer("set_layer_pixels", *layer), kPartialLocks);
  if (rng.chance(0.5)) {
    command.command["x"] = coordinate(rng, -view.width / 4, view.width);
    // Both coordinates are sent or neither is.
    command.command["y"] = coordinate(rng, -view.height / 4, view.height);
  }
  command.image = session_image(rng, std::min(view.width, view.scale.image_side),
                                std::min(view.height, view.scale.image_side), rng.chance(0.5));
  out.push_back(std::move(command));
  return true;
}

bool plan_replace_smart_object(const SessionView& view, SessionRng& rng, Commands& out) {
  const SessionLayer* layer =
      pick_layer(view, rng, [](const SessionLayer& l) { return l.type == "smartObject" && !l.locked; });
  if (layer == nullptr) return false;
  SessionCommand command = command_of(on_layer("replace_smart_object", *layer));
  // Even a replaceable object can be refused because of another instance of its source, which this
  // layer's own flags do not show.
  command.may_refuse = layer->replaceable
                           ? Refusals{"同源智能对象含当前无法重绘的实例，已保留原内容。",
                                      "同源智能对象实例已锁定。"}
                           : kSmartObjectReplacing;
  // An instance of the source cropped away has no size to draw the new contents at.
  for (const SessionLayer& other : view.layers) {
    // The loop covers all instances, the picked layer among them, so the message can be listed
    // more than once.
    if (other.source == layer->source && !has_pixels(other)) command.may_refuse.push_back(kCanvasLimit);
  }
  command.image = session_image(rng, view.scale.image_side, view.scale.image_side, rng.chance(0.5));
  out.push_back(std::move(command));
  return true;
}

// --- History, batches and interactive edits ----------------------------------------------

bool plan_history(const SessionView& view, SessionRng& rng, Commands& out) {
  // With both ways open undo is taken six times in ten; with one open, that one. With neither the
  // planner fails.
  const bool undo = view.can_undo && (!view.can_redo || rng.chance(0.6));
  if (!undo && !view.can_redo) return false;
  out.push_back(command_of({{"op", undo ? "undo" : "redo"}}));
  return true;
}

bool plan_saved(const SessionView& view, SessionRng& rng, Commands& out) {
  if (rng.chance(0.15)) {
    out.push_back(command_of({{"op", "mark_dirty"}}));
  } else {
    // The revision is the one in the view, so the state marked as saved is the one the plan starts
    // from.
    out.push_back(command_of({{"op", "set_saved"}, {"revision", view.revision}}));
  }
  return true;
}

bool plan_batch(const SessionView& view, SessionRng& rng, Commands& out) {
  // One layer serves the whole batch, picked from the view before it runs. It must be unlocked,
  // since most of the commands below change it.
  const SessionLayer* layer = pick_layer(view, rng, unlocked);
  if (layer == nullptr) return false;
  SessionCommand batch = command_of({{"op", "batch"}, {"commands", json::array()}});
  const int count = rng.between(2, 4);
  for (int i = 0; i < count; ++i) {
    json command;
    switch (rng.between(0, 4)) {
      case 0: command = on_layer("set_opacity", *layer); command["opacity"] = rng.unit(); break;
      case 1:
        command = on_layer("move_layer", *layer);
        command["x"] = rng.between(-view.width / 2, view.width);
        command["y"] = rng.between(-view.height / 2, view.height);
        // The batch is one command with one list of refusals, so it gathers those of its parts.
        // Two moves list the same messages twice.
        batch.may_refuse = joined(batch.may_refuse, kPartialLocks);
        break;
      case 2: command = on_layer("set_blend_mode", *layer); command["blendMode"] = rng.pick(mode_names()); break;
      case 3: command = {{"op", "add_layer"}}; break;
      default:
        // An adjustment needs a pixel layer; for other types the visibility is set, so each round
        // still adds a command.
        if (!editable(*layer)) {
          command = on_layer("set_visible", *layer);
          command["visible"] = rng.chance(0.7);
        } else {
          command = on_layer("adjust", *layer);
          command.update(adjustment_settings(rng));
          batch.may_refuse = joined(batch.may_refuse, gated(view));
        }
        break;
    }
    batch.command["commands"].push_back(command);
  }
  out.push_back(std::move(batch));
  return true;
}

// A live step of an interactive edit: moves or places the target (the active layer).
SessionCommand live_step(const SessionView& view, SessionRng& rng, const SessionLayer* target) {
  const bool resize = rng.chance(0.6);
  json command = {{"op", resize ? "transform_layer" : "move_layer"}};
  // Half of the steps leave the layer out even when there is a target. With a null target, as in a
  // placement edit, they always do: the placed layer is not in the view, so its id is not known.
  if (target != nullptr && rng.chance(0.5)) command["layerId"] = target->id;
  command["x"] = rng.between(-view.width / 4, view.width);
  command["y"] = rng.between(-view.height / 4, view.height);
  if (resize) {
    command["width"] = rng.between(4, std::max(8, view.width));
    command["height"] = rng.between(4, std::max(8, view.height));
  }
  // The lock bits a file holds one by one show only in the live step.
  return command_of(command, kPartialLocks);
}

SessionCommand close_edit(SessionRng& rng) {
  SessionCommand close = command_of({{"op", rng.chance(0.7) ? "commit_edit" : "cancel_edit"}});
  // The json holds no token, because the plan is complete before its first command runs. These two
  // flags mark the command for whoever runs it.
  close.needs_token = true;
  close.closes_edit = true;
  return close;
}

bool plan_transform_edit(const SessionView& view, SessionRng& rng, Commands& out) {
  // The edit begins without naming a layer, so the conditions are tested on the active one and not
  // on a random pick. With no active layer the id is empty, find gives null and the planner fails.
  const SessionLayer* active = view.find(view.active);
  if (active == nullptr || active->locked || active->mask || !has_pixels(*active)) return false;
  // A pixel layer or a transformable smart object passes; other types are turned away before
  // anything is planned.
  if (active->type != "pixel" && !(active->type == "smartObject" && active->transformable)) return false;
  Refusals refusals = kPartialLocks;
  if (active->type == "pixel") refusals.push_back(kNotMovable);  // a vector mask
  out.push_back(command_of({{"op", "begin_edit"}, {"kind", "transform"}}, refusals));
  const int steps = rng.between(1, 3);
  for (int i = 0; i < steps; ++i) out.push_back(live_step(view, rng, active));
  // The order matters: the edit begins, the live steps follow, and the close comes last, so each
  // plan ends the edit it opened.
  out.push_back(close_edit(rng));
  return true;
}

bool plan_placement_edit(const SessionView& view, SessionRng& rng, Commands& out) {
  out.push_back(command_of({{"op", "begin_edit"}, {"kind", "placement"}}));
  // The image goes in after the edit has begun, so it belongs to the edit. There may be no live
  // step at all between it and the close.
  out.push_back(placed_image(view, rng));
  const int steps = rng.between(0, 2);
  for (int i = 0; i < steps; ++i) out.push_back(live_step(view, rng, nullptr));
  out.push_back(close_edit(rng));
  return true;
}

using Planner = bool (*)(const SessionView&, SessionRng&, Commands&);

struct Choice {
  // Returns true with its commands in `out`, or false with `out` untouched when the view has
  // nothing for it.
  Planner plan;
  // Relative to the others, so the weights need not add up to a given sum.
  double weight;
  bool adds = false;  // adds a layer
};

// The weights add up to 110.5, of which the choices marked as adding hold 16. Their share is about
// 14% as a rule, about 40% when plan_commands counts them fourfold, and about 2.5% at a factor of
// 0.15.
const std::array kChoices = {
    Choice{plan_add_layer, 1.5, true},       Choice{plan_add_group, 1.5, true},
    Choice{plan_add_image, 3, true},         Choice{plan_place_image, 3, true},
    Choice{plan_set_text, 4, true},          Choice{plan_add_adjustment, 1, true},
    Choice{plan_delete_layer, 2},            Choice{plan_duplicate_layer, 2, true},
    Choice{plan_rename_layer, 0.5},          Choice{plan_set_visible, 2},
    Choice{plan_set_opacity, 3},             Choice{plan_set_blend_mode, 3},
    Choice{plan_set_clipping, 2},            Choice{plan_set_locked, 1},
    Choice{plan_move_layer, 4},              Choice{plan_reorder_layer, 2},
    Choice{plan_move_to_group, 2},           Choice{plan_ungroup_layer, 1},
    Choice{plan_select_layer, 1.5},          Choice{plan_add_mask, 2},
    Choice{plan_mask_op, 3},                 Choice{plan_put_mask, 1.5},
    Choice{plan_selection, 4},               Choice{plan_paint, 6},
    Choice{plan_filter, 3},                  Choice{plan_adjust, 3},
    Choice{plan_crop, 2.5},                  Choice{plan_resize, 1.5},
    Choice{plan_rotate, 1.5},                Choice{plan_flip_layer, 1.5},
    Choice{plan_scale, 5},                   Choice{plan_layer_kind, 4},
    Choice{plan_set_layer_pixels, 1.5},      Choice{plan_replace_smart_object, 2},
    Choice{plan_history, 6},                 Choice{plan_saved, 2},
    Choice{plan_batch, 1.5},                 Choice{plan_transform_edit, 2},
    Choice{plan_placement_edit, 2},          Choice{plan_set_adjustment, 8},
    Choice{plan_empty_layer, 3},             Choice{plan_cut_away_crop, 2},
    Choice{plan_text_where_it_is, 2},
};

}  // namespace

// Both the model sent back in an edit and the model expected afterwards are built from this list,
// so a member added here is sent and checked as well.
const std::vector<std::string>& text_model_members() {
  static const std::vector<std::string> members = {"text", "fontFamily", "fontSize",    "color",    "bold",
                                                   "italic", "alignment", "autoLeading", "baseline", "textWidth"};
  return members;
}

SessionScale SessionScale::of(int width, int height) {
  SessionScale scale;
  // Widened before multiplying, so the area of a large document does not overflow an int.
  const std::int64_t area = std::int64_t(width) * height;
  // A quarter more than the document, within the 64 million pixels a canvas or layer may hold.
  scale.max_area = std::min<std::int64_t>(std::max<std::int64_t>(scale.max_area, area + area / 4), kCanvasPixels);
  const int longest = std::max(width, height);
  // The default is the lower bound and a quarter of the longest side the wish: 4000 gives 1000,
  // while 8000 gives 2000 and is held to 1024. The default must not exceed 1024, because clamp
  // needs its bounds in order.
  scale.image_side = std::clamp(longest / 4, scale.image_side, 1024);
  // The same pattern: a longest side of 4000 gives 100, and 10000 gives 250, held to 200, which
  // the default must not exceed.
  scale.brush_size = std::clamp(longest / 40, scale.brush_size, 200);
  return scale;
}

// Members are read with at(), which throws when one is missing, so a change in the snapshot's form
// shows up here and not as a silent default.
SessionView SessionView::from(const json& snapshot, const SessionScale& scale) {
  SessionView view;
  view.scale = scale;
  view.width = snapshot.at("width").get<int>();
  view.height = snapshot.at("height").get<int>();
  view.revision = snapshot.at("revision").get<std::uint64_t>();
  const json& active = snapshot.at("activeLayerId");
  // No active layer becomes an empty id.
  view.active = active.is_string() ? active.get<std::string>() : "";
  view.can_undo = snapshot.at("canUndo").get<bool>();
  view.can_redo = snapshot.at("canRedo").get<bool>();
  const json& selection = snapshot.at("selection");
  view.selection_active = selection.is_object();
  // Empty implies active: without a selection object both flags are false.
  view.selection_empty =
      view.selection_active && (selection.at("width").get<int>() < 1 || selection.at("height").get<int>() < 1);
  for (const json& entry : snapshot.at("layers")) {
    SessionLayer layer;
    layer.id = entry.at("id").get<std::string>();
    layer.name = entry.at("name").get<std::string>();
    // An empty parent marks a layer at the top level; siblings then groups those together, and
    // within ends its climb there.
    layer.parent = entry.at("parentId").is_string() ? entry.at("parentId").get<std::string>() : "";
    layer.type = entry.at("type").get<std::string>();
    layer.blend = entry.at("blendMode").get<std::string>();
    layer.visible = entry.at("visible").get<bool>();
    layer.locked = entry.at("locked").get<bool>();
    layer.clipping = entry.at("clipping").get<bool>();
    layer.mask = entry.at("mask").get<bool>();
    // The type is tested first, as get<bool> would throw on a null.
    layer.adjustment_drawn = entry.at("adjustmentDrawn").is_boolean() && entry.at("adjustmentDrawn").get<bool>();
    const json& smart = entry.at("smartObject");
    // Other layers keep the defaults of these three members, so planners should test the type
    // before relying on them.
    if (smart.is_object()) {
      layer.transformable = smart.at("transformable").get<bool>();
      layer.replaceable = smart.at("replaceable").get<bool>();
      layer.source = smart.at("sourceId").get<std::string>();
    }
    // Kept whole whatever it is; planners ask is_object() before they read a member.
    layer.text = entry.at("text");
    layer.x = entry.at("x").get<int>();
    layer.y = entry.at("y").get<int>();
    layer.width = entry.at("width").get<int>();
    layer.height = entry.at("height").get<int>();
    // Keeps the order of the snapshot, on which siblings and the search for a layer to merge down
    // rely.
    view.layers.push_back(std::move(layer));
  }
  return view;
}

// The result points into `layers` and goes stale when the list changes or the view is destroyed.
const SessionLayer* SessionView::find(const std::string& id) const {
  for (const SessionLayer& layer : layers) {
    if (layer.id == id) return &layer;
  }
  return nullptr;
}

// The layer itself is in the result, so it is not empty for a layer of this view.
std::vector<const SessionLayer*> SessionView::siblings(const SessionLayer& layer) const {
  std::vector<const SessionLayer*> out;
  for (const SessionLayer& other : layers) {
    if (other.parent == layer.parent) out.push_back(&other);
  }
  return out;
}

bool SessionView::within(const std::string& id, const std::string& group) const {
  // Starts at the layer itself, so it counts as within its own id, then climbs from parent to
  // parent until find fails. For a layer in B, with B in A, it is true for the layer, B and A. A
  // loop among the parents would keep it from ending.
  for (const SessionLayer* layer = find(id); layer != nullptr; layer = find(layer->parent)) {
    if (layer->id == group) return true;
  }
  return false;
}

std::vector<SessionCommand> plan_commands(const SessionView& view, SessionRng& rng) {
  // Few layers: make more; many: make fewer, so that sessions stay small and varied.
  int content = 0;
  for (const SessionLayer& layer : view.layers) content += layer.type != "group" ? 1 : 0;
  // The lower test counts content without groups and the upper one all layers, so a document made
  // up of groups alone still gets the factor of 4.
  const double adding = content < 3 ? 4.0 : view.layers.size() > 14 ? 0.15 : 1.0;
  double total = 0;
  for (const Choice& choice : kChoices) total += choice.weight * (choice.adds ? adding : 1.0);
  // Runs until a planner succeeds. It ends because some, such as plan_add_layer, need nothing from
  // the view. Failed tries use up random numbers too, so a change to any planner shifts the rest
  // of a seeded session.
  for (;;) {
    double left = rng.unit() * total;
    // Stands in case rounding leaves `left` at or just above 0 after the last subtraction.
    const Choice* chosen = &kChoices.back();
    for (const Choice& choice : kChoices) {
      // Walks through the weights until the draw is used up. With a factor of 1, a draw of 0.02
      // gives 2.21; taking off 1.5 leaves 0.71, and the next 1.5 makes it negative, so
      // plan_add_group is chosen. The factor must match the one used for the total.
      left -= choice.weight * (choice.adds ? adding : 1.0);
      if (left < 0) {
        chosen = &choice;
        break;
      }
    }
    Commands out;
    if (chosen->plan(view, rng, out)) return out;
  }
}

HostImage session_image(SessionRng& rng, int max_width, int max_height, bool opaque) {
  HostImage image;
  // A quarter of the limit up to the limit itself. The floors of 1 matter for tiny limits, where 3
  // / 4 is 0.
  image.width = rng.between(std::max(1, max_width / 4), std::max(1, max_width));
  image.height = rng.between(std::max(1, max_height / 4), std::max(1, max_height));
  image.rgba.resize(std::size_t(image.width) * image.height * 4);
  std::array<int, 3> from{}, to{};
  for (int c = 0; c < 3; ++c) {
    from[std::size_t(c)] = rng.between(0, 255);
    to[std::size_t(c)] = rng.between(0, 255);
  }
  const int period = rng.between(2, 12);
  const int alpha_kind = opaque ? 0 : rng.between(1, 4);
  const double cx = image.width / 2.0, cy = image.height / 2.0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
      // Runs along the diagonal from 0 to just under 1; in a 4 x 4 image the last pixel has 6 / 8
      // = 0.75. The colours therefore stay between `from` and `to`.
      const double t = double(x + y) / double(image.width + image.height);
      const bool stripe = (x / period + y / period) % 2 == 1;
      for (int c = 0; c < 3; ++c) {
        const int value = int(from[std::size_t(c)] + t * (to[std::size_t(c)] - from[std::size_t(c)]));
        // Flipping these two bits makes a checkerboard of squares `period` wide, and the value
        // stays within a byte.
        p[c] = std::uint8_t(stripe ? value ^ 0x30 : value);
      }
      int alpha = 255;
      // A ramp from clear on the left to full on the right; the floor of 1 avoids dividing by zero
      // in an image one pixel wide.
      if (alpha_kind == 1) alpha = 255 * x / std::max(1, image.width - 1);
      // Scattered single holes in an otherwise full image.
      if (alpha_kind == 2) alpha = (x * 7 + y * 3) % 11 == 0 ? 0 : 255;
      if (alpha_kind == 3) {
        // The distance from the middle, scaled so that 1 is the ellipse touching the sides. Alpha
        // is full up to 0.75, fades to 0 at 1, and the clamp holds the corners, at nearly 1.41, at
        // 0.
        const double d = std::hypot((x + 0.5 - cx) / cx, (y + 0.5 - cy) / cy);
        alpha = std::clamp(int(std::lround((1.0 - d) * 4 * 255)), 0, 255);
      }
      if (alpha_kind == 4) alpha = x == 0 && y == 0 ? 0 : 255;  // one transparent pixel
      p[3] = std::uint8_t(alpha);
    }
  }
  return image;
}

}  // namespace kestro::test
