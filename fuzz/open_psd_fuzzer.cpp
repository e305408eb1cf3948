// Feeds arbitrary bytes to dazo_editor_open_psd and, when they open, saves the document as
// PSD and as PSB (the file's own image data goes into both, its PackBits row lengths
// rewritten for the other version).
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "editor/dazo_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DazoEditor* editor = dazo_editor_open_psd(data, size);
  if (editor != nullptr) {
    for (const int psb : {0, 1}) {
      std::size_t length = 0;
      dazo_editor_free(dazo_editor_write_psd(editor, psb, &length));
    }
    dazo_editor_close(editor);
  }
  return 0;
}
