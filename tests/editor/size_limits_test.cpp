// Tests of the canvas limit and the re-open budget.
#include "editor/size_limits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "editor_test_support.h"
#include "model/document.h"

namespace kestro {
namespace {

// The expected texts are compared whole, so any change of wording in the checked messages has to
// be made here too.
constexpr const char* kCanvasLimit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
constexpr const char* kEmptySide = "画布或图层的宽度和高度必须至少为 1 像素。";
constexpr const char* kBudget =
    "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";

// Turns a check into its message: "" when the work returns normally, the exception's text when it
// throws a std::runtime_error. An exception of another type is not caught and fails the calling
// test.
std::string limit_error_of(const std::function<void()>& work) {
  try {
    work();
    return "";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

TEST(SizeLimits, DimensionsAcceptSidesAndAreaWithinTheLimits) {
  struct Case {
    int width;
    int height;
    const char* error;
  };
  // 30000 x 2133 is 63,990,000 pixels and fits, while 2134 rows make 64,020,000 and do not. 8000 x
  // 8000 is exactly 64,000,000, so the area limit is inclusive. 30001 x -2 breaks both side rules
  // and must report the empty side, which fixes the precedence of the two messages.
  const Case cases[] = {{1, 1, ""},
                        {30000, 2133, ""},
                        {2133, 30000, ""},
                        {30000, 2134, kCanvasLimit},
                        {0, 5, kEmptySide},
                        {5, 0, kEmptySide},
                        {30001, 1, kCanvasLimit},
                        {1, 30001, kCanvasLimit},
                        {-1, 5, kEmptySide},
                        {30001, -2, kEmptySide},
                        {30000, 30000, kCanvasLimit},
                        {8000, 8000, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(limit_error_of([&] { dimensions(c.width, c.height); }), c.error);
  }
}

TEST(SizeLimits, BudgetAllowsExactlyFiveHundredTwelveMebibytes) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_pixel_layer("a", PixelBuffer(4, 4, PixelFormat::rgba8()));
  // The one 4 x 4 RGBA layer takes 4 * 4 * 4 = 64 bytes, so this is the largest extra amount that
  // still fits; one byte more must be refused.
  const std::uint64_t room = kReopenBudgetBytes - 64;
  EXPECT_EQ(limit_error_of([&] { document_budget(document, room, kReopenBudgetBytes); }), "");
  EXPECT_EQ(limit_error_of([&] { document_budget(document, room + 1, kReopenBudgetBytes); }), kBudget);
}

TEST(SizeLimits, BudgetCountsEachSmartObjectSourceOnce) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_layer(Layer(1, "a", PixelBuffer(4, 4, PixelFormat::rgba8())));
  document.add_layer(Layer(2, "b", PixelBuffer(4, 4, PixelFormat::rgba8())));
  test::make_smart_object(document, *document.find_layer(1));  // 40 bytes of source data
  // Points the second layer at the source the first one already uses.
  document.find_layer(2)->metadata()["kestro.smart_object"] = "source-1";
  // Two layers of 64 bytes and one source of 40. Counting the source once per layer would
  // overshoot by 40 bytes and fail the first expectation.
  const std::uint64_t room = kReopenBudgetBytes - 64 - 64 - 40;
  EXPECT_EQ(limit_error_of([&] { document_budget(document, room, kReopenBudgetBytes); }), "");
  EXPECT_EQ(limit_error_of([&] { document_budget(document, room + 1, kReopenBudgetBytes); }), kBudget);
}

}  // namespace
}  // namespace kestro
