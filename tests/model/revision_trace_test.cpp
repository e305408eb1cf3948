// Tests of the revision trace on standard error, in a process that sets KESTRO_REV_TRACE
// (to an empty value) before the first traced call.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/layer.h"
#include "model/layer_vector_mask.h"

namespace kestro {
namespace {

const bool g_trace_requested = setenv("KESTRO_REV_TRACE", "", 1) == 0;

TEST(RevisionTrace, EachTracedAccessorWritesOneLine) {
  ASSERT_TRUE(g_trace_requested);
  Layer layer(1, "A", PixelBuffer(1, 1, PixelFormat::rgba8()));
  testing::internal::CaptureStderr();
  layer.metadata();
  layer.metadata();
  layer.pixels();
  layer.children();
  layer.mask();
  layer.unknown_psd_blocks();
  layer.layer_style();
  // Not traced: bookkeeping accessors and setters.
  layer.metadata_without_content_bump();
  layer.set_name("B");
  layer.set_vector_mask(LayerVectorMask{});
  layer.pixels();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "REVBUMP metadata A\nREVBUMP metadata A\nREVBUMP pixels A\nREVBUMP children A\n"
            "REVBUMP mask A\nREVBUMP unknown_psd_blocks A\nREVBUMP layer_style A\n"
            "REVBUMP pixels B\n");
}

}  // namespace
}  // namespace kestro
