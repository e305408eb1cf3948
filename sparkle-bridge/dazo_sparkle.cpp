// The eight exported functions of the update bridge.
#include "dazo_sparkle.h"

#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge_state.h"
#include "main_thread_hop.h"
#include "platform/bundle.h"
#include "platform/updater.h"
#include "platform/updater_callbacks.h"
#include "sparkle_bridge.h"
#include "sparkle_user_driver.h"

namespace {

// The host application's bundle identifier, a build setting (DAZO_HOST_BUNDLE_IDENTIFIER in CMake).
constexpr std::string_view kHostBundleIdentifier = DAZO_HOST_BUNDLE_IDENTIFIER;

constexpr std::string_view kIncompleteConfigurationText = "应用更新配置不完整，请重新安装正式版本";
constexpr std::string_view kStartFailedText = "无法启动应用更新服务";
constexpr std::string_view kBusyText = "已有更新任务正在进行，请稍后重试";

// The running updater's owner, set once by a successful start and kept until the process ends; it is
// never destroyed, so nothing of the updater runs during exit. Main thread only.
DAZOSparkleBridge* dazo_bridge = nullptr;

int start_on_main_thread() {
  if (dazo_bridge != nullptr) {
    return 1;
  }
  const platform::Bundle& bundle = platform::main_bundle();
  if (bundle.identifier() != kHostBundleIdentifier || bundle.object_for_info_dictionary_key("SUFeedURL") == nullptr ||
      bundle.object_for_info_dictionary_key("SUPublicEDKey") == nullptr) {
    dazo_set_error(kIncompleteConfigurationText);
    return 0;
  }
  auto bridge = std::make_unique<DAZOSparkleBridge>();
  bridge->set_user_driver(std::make_unique<DAZOSparkleUserDriver>(bundle));
  bridge->set_updater(std::make_unique<platform::Updater>(
      bundle, bundle, platform::bind_user_driver(*bridge->user_driver()), platform::bind_updater_delegate(*bridge)));
  platform::Error error;
  if (!bridge->updater()->start(error)) {
    // The new bridge, driver and updater go with `bridge`, so the next call starts over.
    dazo_set_error_or(error.localized_description, kStartFailedText);
    return 0;
  }
  dazo_bridge = bridge.release();
  return 1;
}

int check_on_main_thread() {
  platform::Updater& updater = *dazo_bridge->updater();
  DAZOSparkleUserDriver& driver = *dazo_bridge->user_driver();
  if (!updater.can_check_for_updates()) {
    // The running session goes on and keeps setting the status through the driver.
    dazo_set_error(kBusyText);
    return 0;
  }
  driver.set_ready_reply(nullptr);
  driver.set_cancel_reply(nullptr);
  dazo_downloaded.exchange(0);
  dazo_total.exchange(0);
  dazo_set_status(UpdateStatus::checking);
  updater.check_for_updates();
  return 1;
}

int cancel_on_main_thread() {
  if (dazo_bridge == nullptr) {
    return 0;
  }
  DAZOSparkleUserDriver& driver = *dazo_bridge->user_driver();
  platform::Cancellation cancel = driver.cancel_reply();
  if (!cancel) {
    return 0;
  }
  driver.set_cancel_reply(nullptr);
  dazo_set_status(UpdateStatus::cancelled);
  cancel();
  return 1;
}

int install_now_on_main_thread() {
  if (dazo_bridge == nullptr) {
    return 0;
  }
  DAZOSparkleUserDriver& driver = *dazo_bridge->user_driver();
  if (!driver.ready_reply() || dazo_status.load() != static_cast<std::int32_t>(UpdateStatus::ready_to_install)) {
    return 0;
  }
  platform::UpdateChoiceReply reply = driver.ready_reply();
  driver.set_ready_reply(nullptr);
  dazo_set_status(UpdateStatus::installing);
  reply(platform::UpdateChoice::install);
  return 1;
}

}  // namespace

extern "C" {

int dazo_sparkle_start(void) { return dazo_run_on_main_thread(start_on_main_thread); }

int dazo_sparkle_check(void) {
  if (dazo_sparkle_start() == 0) {
    return 0;
  }
  return dazo_run_on_main_thread(check_on_main_thread);
}

int dazo_sparkle_cancel(void) { return dazo_run_on_main_thread(cancel_on_main_thread); }

int dazo_sparkle_install_now(void) { return dazo_run_on_main_thread(install_now_on_main_thread); }

int dazo_sparkle_status(void) { return dazo_status.load(); }

uint64_t dazo_sparkle_downloaded(void) { return dazo_downloaded.load(); }

uint64_t dazo_sparkle_total(void) { return dazo_total.load(); }

void dazo_sparkle_error(char* buffer, size_t size) { dazo_copy_error(buffer, size); }

}  // extern "C"
