/* The host the open/flatten/write benchmark starts once per run: it does what a real host
 * does with libdazo-editor-native and reports what that cost.
 *
 *   dazo-psd-bench-host open|flatten|write in.psd [out.psd]
 *
 * It reads the file with fread into a buffer of its own (as examples/edit_psd.c does), opens
 * it, frees its buffer, then flattens the document at full size (dazo_editor_render with
 * max_side 0) or writes it back as PSD into out.psd. On standard output, one line:
 *
 *   read_s open_s step_s total_s base_kib open_peak_kib peak_kib minor_faults
 *
 * read_s is the file read, open_s dazo_editor_open_psd, step_s the flatten or the write
 * (0 for open), total_s all of it from the start of main to the editor closed; base_kib is
 * the resident size before the file is read, open_peak_kib the peak resident size once the
 * file is open, peak_kib the peak at the end; minor_faults the first touches of memory. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "editor/dazo_editor.h"

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* A field of /proc/self/status in KiB, 0 when absent. */
static long status_kib(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long value = 0;
  const size_t length = strlen(field);
  if (status == NULL) return 0;
  while (fgets(line, sizeof line, status) != NULL) {
    if (strncmp(line, field, length) == 0) {
      value = atol(line + length);
      break;
    }
  }
  fclose(status);
  return value;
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
  const double start = now_seconds();
  const char* mode = argc > 2 ? argv[1] : "";
  const int flatten = strcmp(mode, "flatten") == 0;
  const int write = strcmp(mode, "write") == 0;
  DazoEditor* editor;
  unsigned char* input;
  size_t size = 0;
  double read_done, open_done, step_done, end;
  long base_kib, open_peak_kib;
  struct rusage usage;

  if ((!flatten && !write && strcmp(mode, "open") != 0) || (write && argc < 4)) {
    fprintf(stderr, "usage: %s open|flatten|write in.psd [out.psd]\n", argv[0]);
    return 2;
  }
  base_kib = status_kib("VmRSS:");
  input = read_file(argv[2], &size);
  if (input == NULL) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  read_done = now_seconds();
  editor = dazo_editor_open_psd(input, size);
  free(input);
  if (editor == NULL) {
    fprintf(stderr, "opening failed: %s\n", dazo_editor_last_error());
    return 1;
  }
  open_done = now_seconds();
  open_peak_kib = status_kib("VmHWM:");

  if (flatten) {
    int width = 0, height = 0;
    size_t length = 0;
    unsigned char* pixels = dazo_editor_render(editor, 0, &width, &height, &length);
    if (pixels == NULL) {
      fprintf(stderr, "rendering failed: %s\n", dazo_editor_last_error());
      return 1;
    }
    dazo_editor_free(pixels);
  } else if (write) {
    size_t length = 0;
    unsigned char* psd = dazo_editor_write_psd(editor, 0, &length);
    FILE* out;
    if (psd == NULL) {
      fprintf(stderr, "writing failed: %s\n", dazo_editor_last_error());
      return 1;
    }
    out = fopen(argv[3], "wb");
    if (out == NULL || fwrite(psd, 1, length, out) != length || fclose(out) != 0) {
      fprintf(stderr, "cannot write %s\n", argv[3]);
      return 1;
    }
    dazo_editor_free(psd);
  }
  step_done = now_seconds();
  dazo_editor_close(editor);
  end = now_seconds();
  getrusage(RUSAGE_SELF, &usage);
  printf("%.6f %.6f %.6f %.6f %ld %ld %ld %ld\n", read_done - start, open_done - read_done,
         (flatten || write) ? step_done - open_done : 0.0, end - start, base_kib, open_peak_kib,
         status_kib("VmHWM:"), usage.ru_minflt);
  return 0;
}
