// The pixel hand-over: the checks every pixel command passes, the copy of the host's rows
// and the dispatch to the ops.
#include "editor/pixel_handover.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "editor/command_protocol.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/editor_ops.h"
#include "editor/mutation_dispatcher.h"
#include "editor/size_limits.h"
#include "model/pixel_buffer.h"

namespace kestro {
namespace {

constexpr const char* kSizeLimit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";

// An image without pixels is named by its size; one past the limits gets the limit's text.
void check_image_size(int width, int height) {
  if (width < 1 || height < 1) {
    fail("图像的宽度和高度必须至少为 1 像素：" + std::to_string(width) + " x " + std::to_string(height));
  }
  if (width > kMaxSide || height > kMaxSide ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
    fail(kSizeLimit);
  }
}

// Rows of width x 4 bytes, `stride` bytes apart; bytes past the row are ignored. The one
// copy of the host's pixels: into memory nothing cleared before.
PixelBuffer image_from_rows(const std::uint8_t* rgba, int width, int height, int stride) {
  PixelBuffer image = PixelBuffer::uninitialized(width, height, PixelFormat::rgba8());
  const std::size_t row_bytes = std::size_t(width) * 4;
  if (std::size_t(stride) == row_bytes) {
    std::memcpy(image.data().data(), rgba, row_bytes * std::size_t(height));
    return image;
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.row(y).data(), rgba + std::size_t(y) * std::size_t(stride), row_bytes);
  }
  return image;
}

}  // namespace

void put_pixels(Editor* editor, const char* command_json, const std::uint8_t* rgba, int width,
                int height, int stride) {
  const json command = parse(command_json);
  check_image_size(width, height);
  if (editor == nullptr) fail("编辑文档已关闭。");
  std::lock_guard lock(editor->mutex);

  const std::string op = required_text(command, "op");
  if (editor->pending && !(op == "place_image" && editor->pending->kind == "placement")) {
    fail("请先确认或取消当前编辑。");
  }
  const bool new_layer = op == "add_image" || op == "place_image" ||
                         (op == "set_text" && !has_member(command, "layerId"));
  if (new_layer) document_budget(editor->current.document, std::uint64_t(width) * std::uint64_t(height) * 4,
                                  editor->current.reopen_budget);
  check_image_size(width, height);
  if (rgba == nullptr || std::int64_t(stride) < std::int64_t(width) * 4) fail("像素缓冲或 stride 无效。");

  const PixelBuffer image = image_from_rows(rgba, width, height, stride);
  const EditorOp* entry = find_editor_op(op);
  if (entry == nullptr || entry->route != OpRoute::pixels || entry->on_pixels == nullptr) {
    fail("未实现的像素操作：" + op);
  }
  State next = editor->current;
  entry->on_pixels(next, command, image);
  finish_transaction(*editor, std::move(next));
}

}  // namespace kestro
