// A record of whether every read of a source's pixels succeeded, and of how far they went.
#include "source_reads.h"

#include <vips/vips.h>

#include <stdexcept>

namespace dazo::image {
namespace {

// The stage's image holds its source and the record for as long as it lives: later steps and
// libvips' operation cache may keep it after the conversion that made it.
constexpr char kSourceKey[] = "dazo-source-image";
constexpr char kRecordKey[] = "dazo-source-reads";

void drop_record(gpointer record) { delete static_cast<std::shared_ptr<SourceReads::Record>*>(record); }

int pass_through(VipsRegion* out, void* sequence, void*, void* record_pointer, gboolean*) {
  auto* in = static_cast<VipsRegion*>(sequence);
  auto* record = static_cast<SourceReads::Record*>(record_pointer);
  const VipsRect* rect = &out->valid;
  if (vips_region_prepare(in, rect) != 0) {
    record->failed.store(true);
    return -1;
  }
  const std::int64_t bottom = std::int64_t{rect->top} + rect->height;
  std::int64_t rows = record->rows.load();
  while (rows < bottom && !record->rows.compare_exchange_weak(rows, bottom)) {
  }
  return vips_region_region(out, in, rect, rect->left, rect->top);
}

}  // namespace

SourceReads::SourceReads() : record_(std::make_shared<Record>()) {}

VipsImageHandle SourceReads::watched(const VipsImageHandle& image) {
  VipsImageHandle out(vips_image_new());
  if (!out || vips_image_pipelinev(out.get(), VIPS_DEMAND_STYLE_THINSTRIP, image.get(), nullptr) != 0) {
    throw std::runtime_error(vips_error_message("read failed"));
  }
  g_object_set_data_full(G_OBJECT(out.get()), kSourceKey, g_object_ref(image.get()), g_object_unref);
  g_object_set_data_full(G_OBJECT(out.get()), kRecordKey, new std::shared_ptr<Record>(record_), drop_record);
  if (vips_image_generate(out.get(), vips_start_one, pass_through, vips_stop_one, image.get(), record_.get()) != 0) {
    throw std::runtime_error(vips_error_message("read failed"));
  }
  return out;
}

}  // namespace dazo::image
