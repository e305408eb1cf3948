// The bridge's user driver: silent handling of ordinary updates, progress into the status and counters.
#include "sparkle_user_driver.h"

#include <utility>

#include "bridge_state.h"

// Stores the cancellation before publishing the checking status, so code that sees checking can
// already find a callback to call.
void DAZOSparkleUserDriver::show_user_initiated_update_check(platform::Cancellation cancellation) {
  set_cancel_reply(std::move(cancellation));
  dazo_set_status(UpdateStatus::checking);
}

void DAZOSparkleUserDriver::show_update_found(const platform::AppcastItem& item,
                                              const platform::UserUpdateState& state,
                                              platform::UpdateChoiceReply reply) {
  if (item.information_only_update || item.major_upgrade) {
    // The inherited window takes over the reply, so this path must return without answering it
    // again. The stored cancellation stays in place here.
    StandardUserDriver::show_update_found(item, state, std::move(reply));
    return;
  }
  // Ordinary updates are accepted at once; the check can no longer be cancelled.
  set_cancel_reply(nullptr);
  // No status is set here, so checking stays in view until a later callback changes it.
  reply(platform::UpdateChoice::install);
}

void DAZOSparkleUserDriver::show_update_not_found(const platform::Error&, platform::Acknowledgement acknowledgement) {
  set_cancel_reply(nullptr);
  dazo_set_status(UpdateStatus::up_to_date);
  // Acknowledged last, once the result is recorded.
  acknowledgement();
}

void DAZOSparkleUserDriver::show_updater_error(const platform::Error& error,
                                               platform::Acknowledgement acknowledgement) {
  set_cancel_reply(nullptr);
  dazo_set_error_or(error.localized_description, kUpdateFailedText);
  acknowledgement();
}

void DAZOSparkleUserDriver::show_download_initiated(platform::Cancellation cancellation) {
  set_cancel_reply(std::move(cancellation));
  // Both counters are cleared before the status changes, so downloading is not announced with the
  // byte counts of an earlier download.
  dazo_downloaded.exchange(0);
  dazo_total.exchange(0);
  dazo_set_status(UpdateStatus::downloading);
}

void DAZOSparkleUserDriver::show_download_did_receive_expected_content_length(std::uint64_t expected_length) {
  // Replaces the total instead of adding to it. Until this report arrives the total is 0, meaning
  // the size is not yet known.
  dazo_total.exchange(expected_length);
}

void DAZOSparkleUserDriver::show_download_did_receive_data_of_length(std::uint64_t length) {
  // Each report covers one chunk, so chunks of 1000 and 500 bytes leave 1500.
  dazo_downloaded.fetch_add(length);
}

void DAZOSparkleUserDriver::show_download_did_start_extracting_update() {
  // The callback belonged to the download, which is over.
  set_cancel_reply(nullptr);
  dazo_set_status(UpdateStatus::extracting);
}

void DAZOSparkleUserDriver::show_extraction_received_progress(double) {}

void DAZOSparkleUserDriver::show_ready_to_install_and_relaunch(platform::UpdateChoiceReply reply) {
  // Installation waits for the host's dazo_sparkle_install_now.
  set_ready_reply(std::move(reply));
  dazo_set_status(UpdateStatus::ready_to_install);
}

void DAZOSparkleUserDriver::show_installing_update(bool, platform::RetryTerminatingApplication) {
  dazo_set_status(UpdateStatus::installing);
}

void DAZOSparkleUserDriver::show_update_installed_and_relaunched(bool, platform::Acknowledgement acknowledgement) {
  acknowledgement();
}

// Status, counters and ready reply are left alone, so a final up_to_date or failed can still be
// read after the session closes.
void DAZOSparkleUserDriver::dismiss_update_installation() { set_cancel_reply(nullptr); }
