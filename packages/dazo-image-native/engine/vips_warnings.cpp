// libvips' warnings: kept off standard error and counted for the conversion that caused them.
#include "vips_warnings.h"

#include <glib.h>

#include <mutex>

namespace dazo::image {
namespace {

constexpr char kVipsDomain[] = "VIPS";

// Warnings logged on this thread since it started.
thread_local long t_warnings = 0;

void on_vips_warning(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
  ++t_warnings;
  // libvips warns about every file it reads with a damaged part, and from its worker threads
  // about each failed tile: noise for a program's user, who gets the conversion's own verdict.
  // At debug level GLib's default writer drops them unless asked to show the domain.
  g_log_default_handler(domain, G_LOG_LEVEL_DEBUG, message, nullptr);
}

// Owns the handler: removed when the library is unloaded, so that libvips (which may stay
// loaded for another user) never calls into unmapped code.
class WarningRoute {
 public:
  void install() {
    std::call_once(installed_, [this] {
      id_ = g_log_set_handler(kVipsDomain, G_LOG_LEVEL_WARNING, on_vips_warning, nullptr);
    });
  }
  ~WarningRoute() {
    if (id_ != 0) g_log_remove_handler(kVipsDomain, id_);
  }

 private:
  std::once_flag installed_;
  guint id_ = 0;
};

WarningRoute g_warning_route;

}  // namespace

void route_vips_warnings() { g_warning_route.install(); }

VipsWarningCount::VipsWarningCount() : start_(t_warnings) {}

long VipsWarningCount::count() const { return t_warnings - start_; }

}  // namespace dazo::image
