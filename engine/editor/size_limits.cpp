// The canvas limit and the re-open budget.
#include "editor/size_limits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_failure.h"
#include "model/smart_object_layer.h"
#include "psd/document/decoded_pixel_bytes.h"

namespace kestro {
namespace {

constexpr const char* kCanvasLimitMessage =
    "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
constexpr const char* kEmptySizeMessage = "画布或图层的宽度和高度必须至少为 1 像素。";
constexpr const char* kBudgetMessage =
    "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";

// Adds the data of each embedded source the tree shows, once however many layers show it.
void add_source_bytes(const Document& document, const std::vector<Layer>& layers,
                      std::vector<std::string>& counted, std::uint64_t& total) {
  for (const Layer& layer : layers) {
    const std::string uuid = smart_object_source_uuid(layer);
    if (!uuid.empty() && std::find(counted.begin(), counted.end(), uuid) == counted.end()) {
      counted.push_back(uuid);
      const SmartObjectSource* source = document.metadata().smart_objects.find(uuid);
      if (source != nullptr && source->data) total += source->data->size();
    }
    add_source_bytes(document, layer.children(), counted, total);
  }
}

}  // namespace

bool within_dimensions(int width, int height) {
  // Both sides are at most 30000 where the product is taken, so it fits in 32 bits.
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         std::uint32_t(width) * std::uint32_t(height) <= kMaxPixels;
}

void dimensions(int width, int height) {
  if (width < 1 || height < 1) fail(kEmptySizeMessage);
  if (!within_dimensions(width, height)) fail(kCanvasLimitMessage);
}

void grown_layer_dimensions(const Layer& layer, Rect area) {
  if (area.empty()) return;
  std::int64_t left = area.x, top = area.y;
  std::int64_t right = std::int64_t{area.x} + area.width;
  std::int64_t bottom = std::int64_t{area.y} + area.height;
  if (!layer.pixels().empty()) {
    const Rect bounds = layer.bounds();
    left = std::min<std::int64_t>(left, bounds.x);
    top = std::min<std::int64_t>(top, bounds.y);
    right = std::max(right, std::int64_t{bounds.x} + bounds.width);
    bottom = std::max(bottom, std::int64_t{bounds.y} + bounds.height);
  }
  if (right - left > kMaxSide || bottom - top > kMaxSide) fail(kCanvasLimitMessage);
  dimensions(int(right - left), int(bottom - top));
}

void reopen_budget(double bytes) {
  if (bytes > double(kReopenBudgetBytes)) fail(kBudgetMessage);
}

void document_budget(const Document& document, std::uint64_t extra) {
  std::uint64_t total = psd::decoded_pixel_bytes(document);
  std::vector<std::string> counted;
  add_source_bytes(document, document.layers(), counted, total);
  if (total > kReopenBudgetBytes || kReopenBudgetBytes - total < extra) fail(kBudgetMessage);
}

}  // namespace kestro
