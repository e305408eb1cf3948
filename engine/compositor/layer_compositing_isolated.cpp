// The layer compositing templates instantiated for the isolated clip-group target and its
// wrappings.
#include "compositor/detail/layer_compositing_impl.h"

KESTRO_FOR_EACH_TARGET_OVER(::kestro::render_detail::IsolatedClipGroupTarget,
                            KESTRO_INSTANTIATE_LAYER_COMPOSITING)
