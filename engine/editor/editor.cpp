// Making editors: a new canvas, and a copy without history.
#include "editor/editor.h"

#include "editor/size_limits.h"

namespace kestro {

// Builds editors with empty undo and redo, from a blank canvas or another editor's state.
std::unique_ptr<Editor> new_canvas_editor(int width, int height) {
  dimensions(width, height);
  auto editor = std::make_unique<Editor>();
  Document& document = editor->current.document;
  document = Document(width, height, PixelFormat::rgba8());
  document.add_pixel_layer("背景", PixelBuffer(width, height, PixelFormat::rgba8()));
  // Takes 1 and leaves 2 as next; saved_revision stays 0, so the two differ.
  editor->current.revision = editor->next_revision;
  editor->next_revision += 1;
  return editor;
}

std::unique_ptr<Editor> clone_editor(const Editor& source) {
  auto editor = std::make_unique<Editor>();
  // The mutex makes Editor non-copyable, so members are copied singly; one left out keeps its
  // default in the clone.
  editor->current = source.current;
  editor->next_revision = source.next_revision;
  editor->saved_revision = source.saved_revision;
  editor->next_token = source.next_token;
  editor->pending = source.pending;
  return editor;
}

}  // namespace kestro
