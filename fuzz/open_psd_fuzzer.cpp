// Feeds arbitrary bytes to dazo_editor_open_psd and, when they open, saves the document.
#include <cstddef>
#include <cstdint>

#include "editor/dazo_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DazoEditor* editor = dazo_editor_open_psd(data, size);
  if (editor != nullptr) {
    std::size_t length = 0;
    dazo_editor_free(dazo_editor_write_psd(editor, 0, &length));
    dazo_editor_close(editor);
  }
  return 0;
}
