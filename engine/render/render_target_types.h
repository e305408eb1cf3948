// The twelve render-target types the compositor's templates are instantiated for, written
// once: each base target alone and in the five wrappings that the compositor creates.
#pragma once

#include "render/channel_restricted_target.h"
#include "render/group_masked_target.h"
#include "render/isolated_clip_group_target.h"
#include "render/render_target_rgb8.h"

namespace kestro::render_detail {

// A wrapper is pushed onto rather than wrapped again whenever one of its kind is within
// reach, so no deeper wrapping arises:
//   base                          the canvas strip, or an off-screen group or run
//   GroupMasked<base>             a masked pass-through group on a base
//   ChannelRestricted<base>       a restriction in force on a base
//   ChannelRestricted<GroupMasked<base>>
//   GroupMasked<ChannelRestricted<base>>
//   GroupMasked<ChannelRestricted<GroupMasked<base>>>
template <typename Base>
using GroupMaskedOf = GroupMaskedTarget<Base>;
template <typename Base>
using RestrictedOf = ChannelRestrictedTarget<Base>;
template <typename Base>
using RestrictedMaskedOf = ChannelRestrictedTarget<GroupMaskedTarget<Base>>;
template <typename Base>
using MaskedRestrictedOf = GroupMaskedTarget<ChannelRestrictedTarget<Base>>;
template <typename Base>
using MaskedRestrictedMaskedOf =
    GroupMaskedTarget<ChannelRestrictedTarget<GroupMaskedTarget<Base>>>;

}  // namespace kestro::render_detail

// X(T) for each of the six target types over one base target.
#define KESTRO_FOR_EACH_TARGET_OVER(Base, X)           \
  X(Base)                                              \
  X(::kestro::render_detail::GroupMaskedOf<Base>)      \
  X(::kestro::render_detail::RestrictedOf<Base>)       \
  X(::kestro::render_detail::RestrictedMaskedOf<Base>) \
  X(::kestro::render_detail::MaskedRestrictedOf<Base>) \
  X(::kestro::render_detail::MaskedRestrictedMaskedOf<Base>)

// X(T) for all twelve target types.
#define KESTRO_FOR_EACH_RENDER_TARGET(X)                                         \
  KESTRO_FOR_EACH_TARGET_OVER(::kestro::render_detail::Rgb8PixelBufferTarget, X) \
  KESTRO_FOR_EACH_TARGET_OVER(::kestro::render_detail::IsolatedClipGroupTarget, X)
