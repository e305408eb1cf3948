// The exported display functions: render, hit test, layer thumbnail and preview.
#include <cmath>
#include <mutex>

#include "editor/command_limits.h"
#include "editor/command_preview.h"
#include "editor/dazo_editor.h"
#include "editor/display_rendering.h"
#include "editor/editor.h"
#include "editor/editor_failure.h"
#include "editor/hit_testing.h"
#include "editor/layer_thumbnail.h"
#include "editor/last_error.h"

namespace kestro {
namespace {

// Zeroes each output the caller passed.
void zero_outputs(int* out_width, int* out_height, size_t* out_len) {
  // Any of the pointers may be null here. The exported functions call this before entering the
  // guard, so a call that fails early leaves zero sizes beside its null result instead of stale
  // values.
  if (out_width != nullptr) *out_width = 0;
  if (out_height != nullptr) *out_height = 0;
  if (out_len != nullptr) *out_len = 0;
}

}  // namespace
}  // namespace kestro

using kestro::guarded_call;

uint8_t* dazo_editor_render(DazoEditor* handle, int max_side, int* out_width, int* out_height,
                            size_t* out_len) {
  kestro::zero_outputs(out_width, out_height, out_len);
  return guarded_call<uint8_t*>(nullptr, [&] {
    if (handle == nullptr) kestro::fail("编辑文档已关闭。");
    kestro::Editor& editor = *reinterpret_cast<kestro::Editor*>(handle);
    // Waits for the mutex and keeps it during the whole render, so the document cannot change
    // under it. A host thread calling this can therefore block while another call holds the
    // editor, unlike in the hit test.
    const std::lock_guard lock(editor.mutex);
    return kestro::render_document(editor.current.document, max_side, out_width, out_height,
                                   out_len);
  });
}

uint64_t dazo_editor_hit_test(DazoEditor* handle, double x, double y) {
  return guarded_call<uint64_t>(0, [&]() -> uint64_t {
    // NaN has to be stopped here: each comparison of the canvas check below is false for it, and
    // converting it to int would be undefined. This comes before the handle check, so such a point
    // gives 0 without an error even for a null handle.
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    if (handle == nullptr) kestro::fail("编辑文档已关闭。");
    kestro::Editor& editor = *reinterpret_cast<kestro::Editor*>(handle);
    // Pointer movement must never wait for a command: a busy editor hits nothing.
    const std::unique_lock lock(editor.mutex, std::try_to_lock);
    // The 0 is the same value as for a miss or a failure, so the host cannot tell a busy editor
    // from an empty spot by the result alone.
    if (!lock.owns_lock()) return 0;
    const kestro::Document& document = editor.current.document;
    // The right and bottom edges are outside: on a canvas 100 wide, x = 99.9 falls in column 99
    // and x = 100 misses. Checking before the floor also keeps the int conversions in range.
    if (x < 0 || y < 0 || x >= document.width() || y >= document.height()) return 0;
    return kestro::hit_layers(document.layers(), static_cast<int>(std::floor(x)),
                              static_cast<int>(std::floor(y)))
        .first;
  });
}

uint8_t* dazo_editor_render_layer(DazoEditor* handle, const char* layer_id, int max_side,
                                  int* out_width, int* out_height, size_t* out_len) {
  kestro::zero_outputs(out_width, out_height, out_len);
  return guarded_call<uint8_t*>(nullptr, [&] {
    return kestro::render_layer_thumbnail(reinterpret_cast<kestro::Editor*>(handle), layer_id,
                                          max_side, out_width, out_height, out_len);
  });
}

uint8_t* dazo_editor_preview(DazoEditor* handle, const char* command_json, int max_side,
                             int* out_width, int* out_height, size_t* out_len) {
  kestro::zero_outputs(out_width, out_height, out_len);
  return guarded_call<uint8_t*>(nullptr, [&] {
    // Checked before the handle and the command are used, so bad arguments give this message
    // first. All three outputs are required here, although zero_outputs accepts nulls, and
    // max_side may equal kMaxPreviewSide.
    if (out_len == nullptr || max_side < 1 || max_side > kestro::kMaxPreviewSide || out_width == nullptr ||
        out_height == nullptr) {
      kestro::fail("预览参数无效。");
    }
    return kestro::preview_command(reinterpret_cast<kestro::Editor*>(handle), command_json,
                                   max_side, out_width, out_height, out_len);
  });
}
