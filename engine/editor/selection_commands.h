// The selection commands: rectangles, ellipses, lassos, clearing, selecting all, inverting,
// and combining a new selection with the previous one; and the readers of rectangles and
// point lists that other commands share.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "model/rect.h"

namespace kestro {

enum class SelectionMode { replace, add, subtract, intersect };

// The member "mode" ("replace" by default); fails with "选区模式无效。" for other texts.
SelectionMode selection_mode(const json& command);

// Stores `next` as the state's selection, combined with the previous one unless the mode is
// replace: the union, the difference or the intersection of their coverage inside the
// canvas, where an inactive previous selection covers nothing.
void apply_selection(State& state, Selection next, SelectionMode mode);

// The selection of "set_selection" (kind "rectangle") and "set_ellipse_selection" (kind
// "ellipse"): members "x", "y" (0, -60000..60000), "width" and "height" (the canvas size,
// 1..30000); the rectangle or its inscribed ellipse clipped to the canvas. Fails with
// "选区未覆盖画布。".
Selection rectangle_selection(const State& state, const json& command, const std::string& kind);

// The selection of "set_lasso_selection": the even-odd inside of the closed polygon.
Selection lasso_selection(const State& state, const json& command);

// The selection commands, in the signature of the op table. The three that make a shape
// read the member "mode" first, then combine the shape with the selection by it.
void set_selection_command(State& state, const json& command);
void set_ellipse_selection_command(State& state, const json& command);
void set_lasso_selection_command(State& state, const json& command);
void clear_selection_command(State& state, const json& command);
// The whole canvas as a rectangle selection.
void select_all_command(State& state, const json& command);
void invert_selection_command(State& state, const json& command);

// Members "x", "y" (0, -60000..60000), "width" and "height" (the defaults, 1..30000),
// rounded half away from zero.
Rect rectangle(const json& command, int default_width, int default_height);

// The member "points": an array of min_count..100000 objects, each with the numbers "x" and
// "y" (-60000..60000); fails with "笔迹/路径点数量无效。" for a wrong count and with
// "笔迹/路径点必须为含 x、y 的对象。" for an element that is not an object or lacks either.
std::vector<std::pair<double, double>> points(const json& command, std::size_t min_count);

}  // namespace kestro
