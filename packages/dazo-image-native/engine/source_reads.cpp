// A record of whether every read of a source's pixels succeeded.
#include "source_reads.h"

#include <vips/vips.h>

#include <stdexcept>

namespace dazo::image {
namespace {

// The stage's image holds its source and the flag for as long as it lives: later steps and
// libvips' operation cache may keep it after the conversion that made it.
constexpr char kSourceKey[] = "dazo-source-image";
constexpr char kFlagKey[] = "dazo-source-reads";

void drop_flag(gpointer flag) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(flag); }

int pass_through(VipsRegion* out, void* sequence, void*, void* flag, gboolean*) {
  auto* in = static_cast<VipsRegion*>(sequence);
  const VipsRect* rect = &out->valid;
  if (vips_region_prepare(in, rect) != 0) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
    return -1;
  }
  return vips_region_region(out, in, rect, rect->left, rect->top);
}

}  // namespace

SourceReads::SourceReads() : failed_(std::make_shared<std::atomic<bool>>(false)) {}

VipsImageHandle SourceReads::watched(const VipsImageHandle& image) {
  VipsImageHandle out(vips_image_new());
  if (!out || vips_image_pipelinev(out.get(), VIPS_DEMAND_STYLE_THINSTRIP, image.get(), nullptr) != 0) {
    throw std::runtime_error(vips_error_message("read failed"));
  }
  g_object_set_data_full(G_OBJECT(out.get()), kSourceKey, g_object_ref(image.get()), g_object_unref);
  g_object_set_data_full(G_OBJECT(out.get()), kFlagKey, new std::shared_ptr<std::atomic<bool>>(failed_), drop_flag);
  if (vips_image_generate(out.get(), vips_start_one, pass_through, vips_stop_one, image.get(), failed_.get()) != 0) {
    throw std::runtime_error(vips_error_message("read failed"));
  }
  return out;
}

}  // namespace dazo::image
