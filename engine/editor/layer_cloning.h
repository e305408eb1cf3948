// Duplicating a layer with its subtree under fresh identities.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/layer.h"

namespace kestro {

// A copy of the layer and its subtree: fresh layer ids (parents before children, children
// bottom to top) and consecutive fresh Photoshop layer ids in the same order; everything
// else copied, pixel storage shared. A smart object becomes a new instance of the same
// source, with its smart-filter results copied under the new instance id (failing with
// "智能对象滤镜缓存无法安全复制。" or "智能对象滤镜缓存不完整，暂不能复制此图层。" when they
// cannot be). The copy is not inserted into the document.
Layer clone_layer(Document& document, const Layer& layer);

// One step of clone_layer: the layer with its subtree, drawing Photoshop ids from `next`.
Layer clone_layer_inner(Document& document, const Layer& layer, std::uint32_t& next);

}  // namespace kestro
