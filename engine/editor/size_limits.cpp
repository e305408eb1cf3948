// The canvas limit and the re-open budget.
#include "editor/size_limits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_failure.h"
#include "psd/document/layer_record_count.h"
#include "psd/document/open_cost.h"

namespace kestro {
namespace {

constexpr const char* kCanvasLimitMessage =
    "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
constexpr const char* kEmptySizeMessage = "画布或图层的宽度和高度必须至少为 1 像素。";
constexpr const char* kBudgetMessage =
    "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";

// The record limit's texts name the count; each ends with what helps.
constexpr const char* kRecordCountHead = "文档有 ";
constexpr const char* kFileCountHead = "此文件有 ";
constexpr const char* kFileLimitTail =
    " 个图层记录（每个图层组计为 2 个），超过 PSD/PSB 文件最多 8000 个的限制。"
    "请删除或合并图层，减到 8000 个以内后才能保存。";
constexpr const char* kResultCountHead = "此操作会使文档有 ";
constexpr const char* kRecordLimitTail =
    " 个图层记录（每个图层组计为 2 个），超过 PSD/PSB 文件最多 8000 个的限制，无法保存。"
    "请删除或合并图层，减到 8000 个以内后再保存。";
constexpr const char* kResultLimitTail =
    " 个图层记录（每个图层组计为 2 个），超过 PSD/PSB 文件最多 8000 个的限制，之后将无法保存。"
    "请先删除或合并图层。";
static_assert(psd::kLayerRecordLimit == 8000, "the record limit's texts name 8000");

// The result is counted first, and only as far as the limit: a result within it passes without
// a look at the start, whose count (`start_records`, given the result's) is taken only for a
// result past the limit.
template <class StartRecords>
void check_layer_records(const StartRecords& start_records, const Document& result) {
  if (psd::layered_record_count(result, psd::kLayerRecordLimit) <= psd::kLayerRecordLimit) return;
  const std::size_t after = psd::layered_record_count(result);
  if (start_records(after) >= after) return;
  fail(kResultCountHead + std::to_string(after) + kResultLimitTail);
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

void reopen_budget(double bytes, std::uint64_t budget) {
  if (bytes > double(budget)) fail(kBudgetMessage);
}

void document_budget(const Document& document, std::uint64_t extra, std::uint64_t budget) {
  const psd::OpenCost cost = psd::open_cost(document);
  const std::uint64_t kept = cost.kept();
  if (kept > budget || budget - kept < extra || cost.work > budget) fail(kBudgetMessage);
}

void layer_record_limit(const Document& start, const Document& result) {
  // The start's count matters only up to the result's: it is read no further.
  check_layer_records([&start](std::size_t after) { return psd::layered_record_count(start, after - 1); },
                      result);
}

void layer_record_limit(std::size_t start_records, const Document& result) {
  check_layer_records([start_records](std::size_t) { return start_records; }, result);
}

void result_limits(const Document& start, const Document& result, std::uint64_t budget) {
  dimensions(result.width(), result.height());
  document_budget(result, 0, budget);
  layer_record_limit(start, result);
}

std::string record_limit_text(std::size_t records) {
  return kRecordCountHead + std::to_string(records) + kRecordLimitTail;
}

std::string opened_record_limit_text(std::size_t records) {
  return kFileCountHead + std::to_string(records) + kFileLimitTail;
}

void savable_layer_records(const Document& document) {
  const std::size_t records = psd::layered_record_count(document, psd::kLayerRecordLimit);
  if (records > psd::kLayerRecordLimit) fail(record_limit_text(psd::layered_record_count(document)));
}

}  // namespace kestro
