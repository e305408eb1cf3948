/* The C interface driven from a C translation unit, which proves that the public header is C. */
#include <string.h>

#include "editor/dazo_editor.h"

int dazo_test_c_round_trip(void) {
  int failure = 0;
  DazoEditor* editor = dazo_editor_create(4, 3);
  DazoEditor* copy = NULL;
  char* text = NULL;
  if (editor == NULL || dazo_editor_abi_version() != 5) return 1;
  if (dazo_editor_dispatch(editor, "{\"op\":\"add_layer\",\"name\":\"C\"}") != 1) failure = 2;
  text = dazo_editor_snapshot(editor);
  if (failure == 0 && (text == NULL || strstr(text, "\"name\":\"C\"") == NULL)) failure = 3;
  dazo_editor_free(text);
  copy = dazo_editor_clone(editor);
  dazo_editor_close(editor);
  if (failure == 0 && copy == NULL) failure = 4;
  if (failure == 0 && dazo_editor_dispatch(copy, "{\"op\":\"undo\"}") != 0) failure = 5;
  if (failure == 0 && strcmp(dazo_editor_last_error(), "没有可撤销/重做的操作。") != 0) failure = 6;
  dazo_editor_close(copy);
  return failure;
}
