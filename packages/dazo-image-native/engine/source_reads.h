// A record of whether every read of a source's pixels succeeded, and of how far they went.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "vips_image_handle.h"

namespace dazo::image {

// libvips 8.14 loses the failure of a loader that runs out of data when its sink computes on
// several threads and the failing strip is among the last it asks for: a crop that ends in the
// missing rows of a truncated file, or a truncated interlaced PNG or progressive JPEG, whose
// every row needs the whole file, is then written with blank or half-decoded rows and reported
// done, on some runs and not on others. A pass-through stage right after the loader sees every
// read on the thread that asked for it and remembers a failed one, whatever the sink makes of it,
// and how far down the image the reads went.
class SourceReads {
 public:
  // What the stage records; shared with the stage's image, which may outlive this object.
  struct Record {
    std::atomic<bool> failed{false};
    std::atomic<std::int64_t> rows{0};
  };

  SourceReads();

  // The image followed by the recording stage; every pixel a later step reads passes it.
  VipsImageHandle watched(const VipsImageHandle& image);
  // True once a read through a watched image has failed.
  bool failed() const { return record_->failed.load(); }
  // The number of rows from the top that reads have reached (the bottom of the lowest one).
  std::int64_t rows_read() const { return record_->rows.load(); }

 private:
  std::shared_ptr<Record> record_;
};

}  // namespace dazo::image
