// Adding user warnings to a state.
#include "editor/warnings.h"

#include <algorithm>
#include <vector>

#include "editor/smart_object_predicates.h"
#include "model/layer_flags.h"
#include "model/smart_object_layer.h"

namespace kestro {
namespace {

// Gathers the notes for imported content by walking the layer tree depth first, a layer before its
// children, and handing each matching text to warn, which drops exact repeats. A document with
// fifty text layers therefore gains one text warning, and scanning the same state twice adds
// nothing.
void warn_for_layers(State& state, const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    if (layer_is_text(layer)) {
      warn(state, "PSD 文字保留原始像素与文本数据；编辑时将使用本机字体重新排版。");
    }
    if (layer_is_smart_object(layer) && !resizable_smart_object(state.document, layer)) {
      warn(state,
           "智能对象保留来源和预览；普通嵌入对象可替换内容，本模块生成的图片来源对象可从源图缩放。"
           "链接、透视、扭曲和智能滤镜对象暂不重绘。");
    }
    if (layer.smart_filter_stack()) {
      warn(state, "导入的智能滤镜保留原始数据和缓存，当前工作区不提供智能滤镜参数编辑。");
    }
    warn_for_layers(state, layer.children());
  }
}

}  // namespace

void warn(State& state, const std::string& text) {
  // Repeats are found by whole-string comparison, so texts differing in one character both stay,
  // in order of arrival.
  if (std::find(state.warnings.begin(), state.warnings.end(), text) == state.warnings.end()) {
    state.warnings.push_back(text);
  }
}

void imported_warnings(State& state) { warn_for_layers(state, state.document.layers()); }

}  // namespace kestro
