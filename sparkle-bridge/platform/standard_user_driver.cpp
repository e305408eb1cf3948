// The standard user driver: its windows are prompts kept and recorded by the update service.
#include "platform/standard_user_driver.h"

#include <utility>

#include "platform/main_thread_check.h"
#include "platform/update_service_internal.h"

namespace platform {

StandardUserDriver::StandardUserDriver(Bundle host_bundle) : host_bundle_(std::move(host_bundle)) {
  require_main_thread("StandardUserDriver");
  change_record([](UpdateServiceRecord& record) { ++record.standard_drivers_alive; });
}

StandardUserDriver::~StandardUserDriver() {
  change_record([](UpdateServiceRecord& record) { --record.standard_drivers_alive; });
}

void StandardUserDriver::show_update_found(const AppcastItem& item, const UserUpdateState& state,
                                           UpdateChoiceReply reply) {
  require_main_thread("StandardUserDriver::show_update_found");
  open_standard_prompt(StandardPrompt{item, state}, std::move(reply));
}

}  // namespace platform
