// The platform's standard user driver, whose windows show an offered update to the user.
#pragma once

#include "platform/bundle.h"
#include "platform/export.h"
#include "platform/update_types.h"

namespace platform PLATFORM_API {

// Drivers that answer some updates themselves derive from this class and hand the rest to its
// operations. Here a window is a prompt kept by the update service (update_service.h), which records it
// and passes the user's answer to the reply.
class StandardUserDriver {
 public:
  explicit StandardUserDriver(Bundle host_bundle);
  ~StandardUserDriver();
  StandardUserDriver(const StandardUserDriver&) = delete;
  StandardUserDriver& operator=(const StandardUserDriver&) = delete;

  const Bundle& host_bundle() const { return host_bundle_; }

  // Shows the "update found" window for `item`; `reply` receives the user's choice when the user answers.
  // Main thread only.
  void show_update_found(const AppcastItem& item, const UserUpdateState& state, UpdateChoiceReply reply);

 private:
  Bundle host_bundle_;
};

}  // namespace platform
