// What a host gets from the editor's C interface, for benchmarks that compare documents.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/dazo_editor.h"

namespace kestro::bench {

// The document rendered at full size through the C interface, as a host gets it (empty when the
// render fails).
std::vector<std::uint8_t> host_render(DazoEditor* editor);

}  // namespace kestro::bench
