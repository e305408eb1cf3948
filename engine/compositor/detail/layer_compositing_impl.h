// Every template body of the layer compositing family, for the instantiation units.
#pragma once

#include "compositor/detail/adjustment_layer_impl.h"
#include "compositor/detail/content_pass_impl.h"
#include "compositor/detail/isolated_merge_impl.h"
#include "compositor/detail/layer_dispatch_impl.h"
#include "compositor/detail/layer_list_impl.h"
#include "compositor/detail/pass_through_group_impl.h"
#include "compositor/detail/pixel_layer_impl.h"
#include "render/composite_snapshot_impl.h"
#include "styles/layer_style_effects_impl.h"
