// The retouching brushes: "clone" (a clone stamp) and "heal" (a healing brush, with a sample
// point or choosing its own source around the stroke).
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "model/layer.h"

namespace kestro {

// Paints a soft stroke mask along "points" ("size", "softness", "opacity" as the stroke's
// strength; the selection weights it), then replaces every stroked pixel of the layer from a
// source pixel of the same layer: at the fixed offset of the sample point "sourceX",
// "sourceY" from the first point when both are given, else (heal only) where the spot-heal
// search finds one. Sources are read from the layer as it was, never from the result.
//   clone: the source is composited over the layer through the stroke mask (the layer's
//          alpha is kept when its transparent pixels are locked);
//   heal:  the source is first corrected by a smooth membrane of the differences around
//          the stroke, so it meets them without a seam; alpha is never changed.
// The stroke's working area (its extent plus a pixel, within the layer) may hold at most
// 4,000,000 pixels. Fails, changing nothing, with "笔迹未覆盖图层像素。" (the stroke misses
// the layer), "单次仿制/修复区域超过 400 万像素，请缩小画笔或分次处理。",
// "仿制图章需要先设置取样点。" (clone without both sample members), "当前修复区域周围没有可用
// 的取样区域。" (no source found around the stroke), "取样点或笔迹未覆盖可修复像素。" (no stroked
// pixel has a source inside the layer), and the messages of the pixel and member readers.
void retouch_stroke(State& state, Layer& layer, const json& command, bool heal);

void clone_command(State& state, Layer& layer, const json& command);
void heal_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
