/* A host program driving libdazo-editor-native: opens a PSD file, lists its layers, renames
 * the active layer, changes its blend mode and undoes that change, renders a preview, writes
 * the document back as a PSD file and reports it saved.
 *
 *   cc -std=c99 edit_psd.c -o edit_psd $(pkg-config --cflags --libs dazo-editor-native)
 *   ./edit_psd in.psd out.psd
 *
 * The snapshot is JSON; a real host hands it to its JSON library. To stay self-contained this
 * program reads the few members it needs with the small reader below. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <dazo/dazo_editor.h>

/* A few JSON reading steps, enough for the snapshot ======================================== */

static const char* skip_space(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  return p;
}

/* Past the value at p (string, number, literal, array or object). */
static const char* skip_value(const char* p) {
  int depth = 0;
  p = skip_space(p);
  do {
    if (*p == '"') {
      for (++p; *p != '"'; ++p) {
        if (*p == '\\') ++p;
      }
      ++p;
    } else if (*p == '{' || *p == '[') {
      ++depth;
      ++p;
    } else if (*p == '}' || *p == ']') {
      --depth;
      ++p;
    } else if (depth > 0) {
      ++p; /* a comma, a colon or a character of a number or literal inside */
    } else {
      while (*p != '\0' && strchr(",}] \t\r\n", *p) == NULL) ++p;
    }
  } while (depth > 0 && *p != '\0');
  return p;
}

/* The value of the member `key` of the object at p, or NULL. */
static const char* member(const char* object, const char* key) {
  const char* p = skip_space(object) + 1;
  const size_t length = strlen(key);
  for (p = skip_space(p); *p == '"'; p = skip_space(skip_space(p) + 1)) {
    const int match = strncmp(p + 1, key, length) == 0 && p[length + 1] == '"';
    p = skip_space(skip_value(p)) + 1; /* past the name and its colon */
    if (match) return skip_space(p);
    p = skip_space(skip_value(p));
    if (*p != ',') break;
  }
  return NULL;
}

/* Copies the string (or other value) at p into out, without quotes; escapes are kept. */
static const char* text_of(const char* p, char* out, size_t size) {
  const char* end = skip_value(p);
  size_t length;
  if (*p == '"') {
    ++p;
    --end;
  }
  length = (size_t)(end - p) < size - 1 ? (size_t)(end - p) : size - 1;
  memcpy(out, p, length);
  out[length] = '\0';
  return out;
}

/* The editor ============================================================================== */

static int fail(const char* step) {
  fprintf(stderr, "%s failed: %s\n", step, dazo_editor_last_error());
  return 1;
}

static int send(DazoEditor* editor, const char* command) {
  if (dazo_editor_dispatch(editor, command) == 1) return 1;
  fprintf(stderr, "%s failed: %s\n", command, dazo_editor_last_error());
  return 0;
}

/* Prints the layers (the snapshot lists them bottom to top, each group before its contents)
 * and copies the active layer's id and its blend mode into the two buffers. */
static int list_layers(DazoEditor* editor, char* active_id, char* blend_mode) {
  char* snapshot = dazo_editor_snapshot(editor);
  const char* layer;
  char id[32], name[256], type[32], mode[32], parent[32];
  if (snapshot == NULL) return fail("snapshot");
  text_of(member(snapshot, "activeLayerId"), active_id, 32);
  blend_mode[0] = '\0';
  for (layer = skip_space(member(snapshot, "layers") + 1); *layer == '{';
       layer = skip_space(skip_space(skip_value(layer)) + 1)) {
    text_of(member(layer, "id"), id, sizeof id);
    text_of(member(layer, "name"), name, sizeof name);
    text_of(member(layer, "type"), type, sizeof type);
    text_of(member(layer, "blendMode"), mode, sizeof mode);
    text_of(member(layer, "parentId"), parent, sizeof parent);
    printf("  layer %s \"%s\": %s, %s%s%s\n", id, name, type, mode,
           strcmp(parent, "null") != 0 ? ", in group " : "",
           strcmp(parent, "null") != 0 ? parent : "");
    if (strcmp(id, active_id) == 0) strcpy(blend_mode, mode);
  }
  dazo_editor_free(snapshot);
  return 0;
}

static unsigned char* read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  long length;
  if (file == NULL) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0 &&
      (bytes = malloc((size_t)length)) != NULL) {
    *size = fread(bytes, 1, (size_t)length, file);
  }
  fclose(file);
  return bytes;
}

int main(int argc, char** argv) {
  DazoEditor* editor;
  unsigned char* input;
  uint8_t* pixels;
  uint8_t* psd;
  size_t size = 0, length = 0;
  int width = 0, height = 0;
  char* snapshot;
  char active[32], mode[32], revision[32], command[512];
  FILE* out;

  if (argc != 3) {
    fprintf(stderr, "usage: %s in.psd out.psd\n", argv[0]);
    return 2;
  }
  input = read_file(argv[1], &size);
  if (input == NULL) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  /* The editor copies what it keeps: the bytes are ours to free. */
  editor = dazo_editor_open_psd(input, size);
  free(input);
  if (editor == NULL) return fail("opening the file");

  printf("%s, interface version %d:\n", argv[1], dazo_editor_abi_version());
  if (list_layers(editor, active, mode) != 0) return 1;
  if (strcmp(active, "null") == 0) {
    fprintf(stderr, "the document has no active layer\n");
    return 1;
  }

  snprintf(command, sizeof command,
           "{\"op\":\"rename_layer\",\"layerId\":\"%s\",\"name\":\"Renamed by edit_psd\"}", active);
  if (!send(editor, command)) return 1;
  snprintf(command, sizeof command,
           "{\"op\":\"set_blend_mode\",\"layerId\":\"%s\",\"blendMode\":\"multiply\"}", active);
  if (!send(editor, command)) return 1;
  if (!send(editor, "{\"op\":\"undo\"}")) return 1; /* takes back the blend mode only */
  printf("after renaming layer %s, setting its blend mode and undoing that:\n", active);
  if (list_layers(editor, active, mode) != 0) return 1;

  pixels = dazo_editor_render(editor, 256, &width, &height, &length);
  if (pixels == NULL) return fail("rendering");
  printf("preview: %d x %d RGBA pixels, %lu bytes\n", width, height, (unsigned long)length);
  dazo_editor_free(pixels);

  psd = dazo_editor_write_psd(editor, 0, &length);
  if (psd == NULL) return fail("writing the document");
  out = fopen(argv[2], "wb");
  if (out == NULL || fwrite(psd, 1, length, out) != length || fclose(out) != 0) {
    fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  printf("wrote %s: %lu bytes\n", argv[2], (unsigned long)length);
  dazo_editor_free(psd);

  /* The file is saved: the host reports the revision it wrote, and the document is clean. */
  if ((snapshot = dazo_editor_snapshot(editor)) == NULL) return fail("snapshot");
  snprintf(command, sizeof command, "{\"op\":\"set_saved\",\"revision\":%s}",
           text_of(member(snapshot, "revision"), revision, sizeof revision));
  dazo_editor_free(snapshot);
  if (!send(editor, command)) return 1;
  dazo_editor_close(editor);
  return 0;
}
