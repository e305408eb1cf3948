// What a host gets from the editor's C interface.
#include "editor_host.h"

namespace kestro::bench {

std::vector<std::uint8_t> host_render(DazoEditor* editor) {
  int width = 0;
  int height = 0;
  std::size_t length = 0;
  std::uint8_t* bytes = dazo_editor_render(editor, 0, &width, &height, &length);
  std::vector<std::uint8_t> out;
  if (bytes != nullptr) out.assign(bytes, bytes + length);
  dazo_editor_free(bytes);
  return out;
}

}  // namespace kestro::bench
