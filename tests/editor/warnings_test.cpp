// Tests of the user warnings of a state.
#include "editor/warnings.h"

#include <gtest/gtest.h>

#include "editor_test_support.h"
#include "model/smart_filter_stack.h"

namespace kestro {
namespace {

// The second "b" adds nothing and does not move the first, so the list stays b, a and is not
// sorted.
TEST(Warnings, EachTextOnceInTheOrderFirstAdded) {
  State state;
  warn(state, "b");
  warn(state, "a");
  warn(state, "b");
  EXPECT_EQ(state.warnings, (std::vector<std::string>{"b", "a"}));
}

TEST(Warnings, ImportedContentWarnsOncePerKind) {
  const std::string text = "PSD 文字保留原始像素与文本数据；编辑时将使用本机字体重新排版。";
  const std::string smart =
      "智能对象保留来源和预览；普通嵌入对象可替换内容，本模块生成的图片来源对象可从源图缩放。"
      "链接、透视、扭曲和智能滤镜对象暂不重绘。";
  const std::string filters = "导入的智能滤镜保留原始数据和缓存，当前工作区不提供智能滤镜参数编辑。";
  State state;
  Document& document = state.document;
  // A warning already in the state must survive the import and stay in front of the new ones.
  state.warnings.push_back("earlier");
  document.add_layer(Layer(1, "resizable", PixelBuffer(2, 2, PixelFormat::rgba8())));
  test::make_smart_object(document, *document.find_layer(1));
  Layer group(2, "g", LayerKind::group);
  Layer linked(3, "linked", PixelBuffer(2, 2, PixelFormat::rgba8()));
  // A second smart object next to layer 1, so the smart object text would appear twice if it were
  // added per layer.
  linked.metadata()["kestro.smart_object"] = "elsewhere";
  linked.set_smart_filter_stack(SmartFilterStack{});
  group.add_child(std::move(linked));
  // Text layers stand only inside the group, so their warning appears only if the group's children
  // are visited; two of them must still give one text.
  for (const std::uint64_t id : {4, 5}) {
    Layer words(id, "text", PixelBuffer(2, 2, PixelFormat::rgba8()));
    words.metadata()["kestro.text"] = "t";
    group.add_child(std::move(words));
  }
  document.add_layer(std::move(group));

  imported_warnings(state);
  EXPECT_EQ(state.warnings, (std::vector<std::string>{"earlier", smart, filters, text}));
}

}  // namespace
}  // namespace kestro
