// The calls an updater makes into its user driver and its delegate, and their binding to concrete
// driver and delegate objects.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/export.h"
#include "platform/update_types.h"

namespace platform PLATFORM_API {

class Updater;

// The user-driver operations: the updater reports each step of an update session through them and is
// answered through the callbacks it passes. All are called on the main thread.
struct UserDriver {
  std::function<void(Cancellation)> show_user_initiated_update_check;
  std::function<void(const AppcastItem&, const UserUpdateState&, UpdateChoiceReply)> show_update_found;
  std::function<void(const Error&, Acknowledgement)> show_update_not_found;
  std::function<void(const Error&, Acknowledgement)> show_updater_error;
  std::function<void(Cancellation)> show_download_initiated;
  std::function<void(std::uint64_t)> show_download_did_receive_expected_content_length;
  std::function<void(std::uint64_t)> show_download_did_receive_data_of_length;
  std::function<void()> show_download_did_start_extracting_update;
  std::function<void(double)> show_extraction_received_progress;
  std::function<void(UpdateChoiceReply)> show_ready_to_install_and_relaunch;
  std::function<void(bool application_terminated, RetryTerminatingApplication)> show_installing_update;
  std::function<void(bool relaunched, Acknowledgement)> show_update_installed_and_relaunched;
  std::function<void()> dismiss_update_installation;
};

// The delegate operations the updater calls; an empty one keeps the updater's default behaviour.
struct UpdaterDelegate {
  std::function<void(Updater&, const Error&)> updater_did_abort_with_error;
};

// Binds every user-driver operation to the member function of the same name of `driver`, which must
// outlive the updater that receives the result.
template <class Driver>
UserDriver bind_user_driver(Driver& driver) {
  UserDriver calls;
  calls.show_user_initiated_update_check = [&driver](Cancellation cancel) {
    driver.show_user_initiated_update_check(std::move(cancel));
  };
  calls.show_update_found = [&driver](const AppcastItem& item, const UserUpdateState& state, UpdateChoiceReply reply) {
    driver.show_update_found(item, state, std::move(reply));
  };
  calls.show_update_not_found = [&driver](const Error& error, Acknowledgement acknowledgement) {
    driver.show_update_not_found(error, std::move(acknowledgement));
  };
  calls.show_updater_error = [&driver](const Error& error, Acknowledgement acknowledgement) {
    driver.show_updater_error(error, std::move(acknowledgement));
  };
  calls.show_download_initiated = [&driver](Cancellation cancel) { driver.show_download_initiated(std::move(cancel)); };
  calls.show_download_did_receive_expected_content_length = [&driver](std::uint64_t length) {
    driver.show_download_did_receive_expected_content_length(length);
  };
  calls.show_download_did_receive_data_of_length = [&driver](std::uint64_t length) {
    driver.show_download_did_receive_data_of_length(length);
  };
  calls.show_download_did_start_extracting_update = [&driver] { driver.show_download_did_start_extracting_update(); };
  calls.show_extraction_received_progress = [&driver](double progress) {
    driver.show_extraction_received_progress(progress);
  };
  calls.show_ready_to_install_and_relaunch = [&driver](UpdateChoiceReply reply) {
    driver.show_ready_to_install_and_relaunch(std::move(reply));
  };
  calls.show_installing_update = [&driver](bool application_terminated, RetryTerminatingApplication retry) {
    driver.show_installing_update(application_terminated, std::move(retry));
  };
  calls.show_update_installed_and_relaunched = [&driver](bool relaunched, Acknowledgement acknowledgement) {
    driver.show_update_installed_and_relaunched(relaunched, std::move(acknowledgement));
  };
  calls.dismiss_update_installation = [&driver] { driver.dismiss_update_installation(); };
  return calls;
}

// Binds the delegate operation to `delegate`'s member function of the same name; `delegate` must
// outlive the updater that receives the result.
template <class Delegate>
UpdaterDelegate bind_updater_delegate(Delegate& delegate) {
  UpdaterDelegate calls;
  calls.updater_did_abort_with_error = [&delegate](Updater& updater, const Error& error) {
    delegate.updater_did_abort_with_error(updater, error);
  };
  return calls;
}

}  // namespace platform
