// The layer commands.
#include "editor/layer_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/blend_modes.h"
#include "editor/command_limits.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/layer_cloning.h"
#include "editor/layer_translation.h"
#include "editor/size_limits.h"
#include "model/layer_locks.h"
#include "model/layer_tree.h"
#include "psd/document/layer_opacity.h"
#include "psd/text/text_place.h"
#include "tools/crop.h"
#include "tools/editable_layer.h"

namespace kestro {
namespace {

// The sibling list and index it returns let set_clipping_command look at what lies under the
// layer. The optional is dereferenced unchecked, so the id must come from a layer still in the
// tree.
ConstLayerLocation location_of(const State& state, std::uint64_t id) {
  const auto location = find_layer_location(state.document.layers(), id);
  // The dispatcher found the layer, so it has a place in the tree.
  return *location;
}

}  // namespace

void add_layer_command(State& state, const json& command) {
  Document& document = state.document;
  const std::string name = text(command, "name", "新图层");
  // Widened to 64 bits before multiplying, four bytes per rgba8 pixel: 30000 x 30000 needs
  // 3,600,000,000 bytes, more than a signed 32-bit int holds.
  const std::uint64_t bytes =
      std::uint64_t(document.width()) * std::uint64_t(document.height()) * 4;
  // Checked before the canvas-sized buffer is allocated and the layer added.
  document_budget(document, bytes, state.reopen_budget);
  document.add_pixel_layer(name,
                           PixelBuffer(document.width(), document.height(), PixelFormat::rgba8()));
}

// Mirrors add_layer_command without allocating pixels. The name is read the same way, so one that
// does not read raises here too. On an 800 x 600 trace it appends a layer at {0, 0, 800, 600} and
// reports the canvas size unchanged.
std::optional<SizeStep> add_layer_sizes(SizeTrace& trace, const json& command) {
  const std::string name = text(command, "name", "新图层");
  const TracedLayer layer{{0, 0, trace.width, trace.height},
                          PixelFormat::rgba8(),
                          carried_pixels(Layer(0, name, LayerKind::pixel))};
  trace.layers.push_back(layer);
  return SizeStep{trace.width, trace.height, traced_bytes(layer)};
}

void add_group_command(State& state, const json& command) {
  Document& document = state.document;
  const std::string name = text(command, "name", "分组");
  Layer group(document.allocate_layer_id(), name, LayerKind::group);
  group.set_blend_mode(BlendMode::passThrough);
  // Read before the group is moved into the document, because a moved-from layer is no longer a
  // source for it.
  const std::uint64_t id = group.id();
  document.add_layer(std::move(group));
  document.set_active_layer(id);
}

void rename_layer_command(State&, Layer& layer, const json& command) {
  layer.set_name(required_text(command, "name"));
}

void set_visible_command(State&, Layer& layer, const json& command) {
  layer.set_visible(required_flag(command, "visible"));
}

// The layer holds the opacity a written file keeps (a byte), so that it renders the same
// before and after the document is written and opened again.
void set_opacity_command(State&, Layer& layer, const json& command) {
  layer.set_opacity(psd::stored_opacity(float(number(command, "opacity", 1, 0, 1))));
}

void set_blend_mode_command(State&, Layer& layer, const json& command) {
  const BlendMode mode = blend(required_text(command, "blendMode"));
  // Checked before the mode is set, so a refused command leaves the layer's blend mode as it was.
  if (mode == BlendMode::passThrough && layer.kind() != LayerKind::group) {
    fail("穿透混合仅适用于分组。");
  }
  layer.set_blend_mode(mode);
}

void set_clipping_command(State& state, Layer& layer, const json& command) {
  const bool clipping = required_flag(command, "clipping");
  // Only turning clipping on needs a base under the layer; releasing it succeeds even where no
  // base exists.
  if (clipping) {
    const ConstLayerLocation location = location_of(state, layer.id());
    if (effective_clip_base(*location.list, location.index) == nullptr) {
      fail("剪贴图层下方需要可用的像素或分组基础图层。");
    }
  }
  layer.set_clipped(clipping);
}

void set_locked_command(State&, Layer& layer, const json& command) {
  set_layer_locked(layer, required_flag(command, "locked"));
}

void delete_layer_command(State& state, Layer& layer, const json&) {
  Document& document = state.document;
  // Copied first, since the layer reference must not be used once remove_layer has taken the layer
  // out.
  const std::uint64_t id = layer.id();
  if (layer_is_effectively_locked(document.layers(), id)) fail("图层已锁定。");
  if (!document.remove_layer(id)) fail("删除失败。");
}

void duplicate_layer_command(State& state, Layer& layer, const json&) {
  Document& document = state.document;
  Layer copy = clone_layer(document, layer);
  copy.set_name(layer.name() + " 副本");
  const std::uint64_t source_id = layer.id();
  const std::uint64_t copy_id = copy.id();
  const auto location = find_layer_location(document.layers(), source_id);
  std::vector<Layer>& siblings = *location->list;
  // The copy lands directly after its source: a source at index 2 gives a copy at 3. Inserting can
  // reallocate the list and leaves the layer reference unreliable, so both ids are read
  // beforehand.
  siblings.insert(siblings.begin() + std::ptrdiff_t(location->index) + 1, std::move(copy));
  document.set_active_layer(copy_id);
}

void move_layer_command(State& state, Layer& layer, const json& command) {
  // From where the layer stands (a text without pixels: where its text is); an axis left
  // out stays as it is.
  const std::array<std::int32_t, 2> place = psd::layer_place(layer);
  // Turns an absolute target into a distance: a target of 100 with the layer at 40 gives 60. The
  // target is rounded first, so the distance is whole.
  const auto delta = [&](const char* key, std::int32_t here) {
    if (!has_member(command, key)) return 0LL;
    return std::llround(number(command, key, here, -kMaxCoordinate, kMaxCoordinate)) - here;
  };
  // A layer far off the canvas can need a distance wider than int: from 2147483647 to -60000 is
  // -2147543647. It is clamped because translate_layer takes int.
  const auto step = [](long long d) {
    return int(std::clamp<long long>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  translate_layer(state, layer, step(delta("x", place[0])), step(delta("y", place[1])));
}

void reorder_layer_command(State& state, Layer& layer, const json& command) {
  const std::uint64_t id = layer.id();
  const auto location = find_layer_location(state.document.layers(), id);
  std::vector<Layer>& siblings = *location->list;
  // The list holds at least the layer itself, so the subtraction cannot wrap below zero.
  const double last = double(siblings.size() - 1);
  const std::size_t index = std::size_t(std::lround(number(command, "index", 0, 0, last)));
  Layer taken = std::move(siblings[location->index]);
  siblings.erase(siblings.begin() + std::ptrdiff_t(location->index));
  // The index is the layer's final position, counted after its removal. Moving A to 2 in [A, B, C]
  // first leaves [B, C], then inserts at the end to give [B, C, A].
  siblings.insert(siblings.begin() + std::ptrdiff_t(index), std::move(taken));
}

void move_to_group_command(State& state, Layer& layer, const json& command) {
  std::vector<Layer>& root = state.document.layers();
  const std::uint64_t id = layer.id();
  std::optional<std::uint64_t> parent;
  if (has_member(command, "parentId")) {
    parent = id_value(command.at("parentId"));
    const Layer* group = find_layer_in_tree(std::as_const(root), *parent);
    // A group put into itself or its own descendant would be cut off from the tree. These checks
    // run before anything is taken out, so a refusal leaves the tree intact.
    if (group == nullptr || group->kind() != LayerKind::group || *parent == id ||
        layer_contains_descendant(layer, *parent)) {
      fail("分组目标无效或产生循环。");
    }
    if (layer_is_effectively_locked(root, *parent)) fail("目标分组已锁定。");
  }
  std::optional<Layer> taken = take_layer_from_tree(root, id);
  if (!taken) fail("图层移动失败。");
  if (parent) {
    // The group is looked up again by id because taking the layer out can shift its siblings and
    // leave the earlier pointer stale. It is still in the tree, as the cycle check ruled out a
    // parent inside the taken layer.
    find_layer_in_tree(root, *parent)->add_child(std::move(*taken));
  } else {
    // Without a parentId the layer goes to the end of the root list, even if it was already at the
    // root.
    root.push_back(std::move(*taken));
  }
}

void ungroup_layer_command(State& state, Layer& layer, const json&) {
  Document& document = state.document;
  const std::uint64_t id = layer.id();
  if (layer.kind() == LayerKind::group && std::as_const(layer).children().empty()) {
    // An empty group leaves nothing behind: it goes as a deleted layer does, and the active
    // layer, when it was, is chosen again the same way.
    if (!document.remove_layer(id)) fail("请选择分组。");
    return;
  }
  // Empty groups have returned above, so a successful result names at least one layer and front()
  // below is valid.
  const std::optional<std::vector<std::uint64_t>> moved = ungroup_layer(document.layers(), id);
  if (!moved) fail("请选择分组。");
  // The active group is gone: the top-most of the layers it held is active in its place.
  if (document.active_layer_id() == id) document.set_active_layer(moved->front());
}

}  // namespace kestro
