/* A host of the installed editing library: prints the interface version, then edits a canvas,
 * writes it as PSD bytes, opens them again and renders them. Exit status 0 when all of it works. */
#include <stdio.h>
#include <string.h>

#include <dazo/dazo_editor.h>

int main(void) {
  DazoEditor* editor = dazo_editor_create(6, 4);
  DazoEditor* reopened = NULL;
  uint8_t* psd = NULL;
  uint8_t* pixels = NULL;
  char* snapshot = NULL;
  size_t length = 0;
  int width = 0, height = 0, failure = 0;

  printf("%d\n", dazo_editor_abi_version());
  if (editor == NULL) return 10;
  if (dazo_editor_dispatch(editor, "{\"op\":\"add_layer\",\"name\":\"host\"}") != 1) failure = 11;
  if (!failure && dazo_editor_dispatch(editor, "{\"op\":\"no_such_op\"}") != 0) failure = 12;
  if (!failure && dazo_editor_last_error()[0] == '\0') failure = 13;
  if (!failure && (psd = dazo_editor_write_psd(editor, 0, &length)) == NULL) failure = 14;
  if (!failure && (reopened = dazo_editor_open_psd(psd, length)) == NULL) failure = 15;
  if (!failure && ((snapshot = dazo_editor_snapshot(reopened)) == NULL ||
                   strstr(snapshot, "\"name\":\"host\"") == NULL)) {
    failure = 16;
  }
  if (!failure && ((pixels = dazo_editor_render(reopened, 0, &width, &height, &length)) == NULL ||
                   width != 6 || height != 4 || length != 6 * 4 * 4)) {
    failure = 17;
  }
  if (failure) fprintf(stderr, "step %d: %s\n", failure, dazo_editor_last_error());
  dazo_editor_free(pixels);
  dazo_editor_free(snapshot);
  dazo_editor_free(psd);
  dazo_editor_close(reopened);
  dazo_editor_close(editor);
  return failure;
}
