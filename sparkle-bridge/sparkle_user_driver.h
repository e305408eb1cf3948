// DAZOSparkleUserDriver: the user driver that answers ordinary updates itself, records progress in the
// bridge's status and counters, and keeps the callbacks the host may trigger later.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/bundle.h"
#include "platform/standard_user_driver.h"
#include "platform/update_types.h"

// Information-only updates and major upgrades go to the standard driver's own window; everything else
// runs without a window. All operations run on the main thread.
class DAZOSparkleUserDriver : public platform::StandardUserDriver {
 public:
  using StandardUserDriver::StandardUserDriver;

  // The reply of the last ready-to-install report, kept until the host installs or a new check begins.
  const platform::UpdateChoiceReply& ready_reply() const { return ready_reply_; }
  void set_ready_reply(platform::UpdateChoiceReply reply) { ready_reply_ = std::move(reply); }

  // The cancellation callback of the running check or download.
  const platform::Cancellation& cancel_reply() const { return cancel_reply_; }
  void set_cancel_reply(platform::Cancellation cancel) { cancel_reply_ = std::move(cancel); }

  void show_user_initiated_update_check(platform::Cancellation cancellation);
  void show_update_found(const platform::AppcastItem& item, const platform::UserUpdateState& state,
                         platform::UpdateChoiceReply reply);
  void show_update_not_found(const platform::Error& error, platform::Acknowledgement acknowledgement);
  void show_updater_error(const platform::Error& error, platform::Acknowledgement acknowledgement);
  void show_download_initiated(platform::Cancellation cancellation);
  void show_download_did_receive_expected_content_length(std::uint64_t expected_length);
  void show_download_did_receive_data_of_length(std::uint64_t length);
  void show_download_did_start_extracting_update();
  void show_extraction_received_progress(double progress);
  void show_ready_to_install_and_relaunch(platform::UpdateChoiceReply reply);
  void show_installing_update(bool application_terminated, platform::RetryTerminatingApplication retry);
  void show_update_installed_and_relaunched(bool relaunched, platform::Acknowledgement acknowledgement);
  void dismiss_update_installation();

 private:
  platform::UpdateChoiceReply ready_reply_;
  platform::Cancellation cancel_reply_;
};
