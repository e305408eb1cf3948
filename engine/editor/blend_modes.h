// The blend-mode names of the command protocol and the snapshot.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/blend_mode.h"

namespace kestro {

using BlendModeTable = std::vector<std::pair<std::string, BlendMode>>;

// The 28 (name, mode) pairs in the order the snapshot lists them; built once.
const BlendModeTable& blend_modes();

// The mode paired with the name (case-sensitive); fails with "暂不支持该混合模式。".
BlendMode blend(const std::string& name);

// The first name paired with the mode; "normal" when none is.
const std::string& blend_mode_name(BlendMode mode);

}  // namespace kestro
