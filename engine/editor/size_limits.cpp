// The canvas limit and the re-open budget.
#include "editor/size_limits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_failure.h"
#include "psd/document/open_cost.h"

namespace kestro {
namespace {

constexpr const char* kCanvasLimitMessage =
    "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
constexpr const char* kEmptySizeMessage = "画布或图层的宽度和高度必须至少为 1 像素。";
constexpr const char* kBudgetMessage =
    "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";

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

void reopen_budget(double bytes, std::uint64_t budget) {
  if (bytes > double(budget)) fail(kBudgetMessage);
}

void document_budget(const Document& document, std::uint64_t extra, std::uint64_t budget) {
  const psd::OpenCost cost = psd::open_cost(document);
  const std::uint64_t kept = cost.kept();
  if (kept > budget || budget - kept < extra || cost.work > budget) fail(kBudgetMessage);
}

}  // namespace kestro
