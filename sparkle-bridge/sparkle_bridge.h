// DAZOSparkleBridge: owner of the updater and its user driver, and the updater's delegate.
#pragma once

#include <memory>
#include <utility>

#include "platform/update_types.h"
#include "platform/updater.h"
#include "sparkle_user_driver.h"

class DAZOSparkleBridge {
 public:
  DAZOSparkleUserDriver* user_driver() const { return user_driver_.get(); }
  void set_user_driver(std::unique_ptr<DAZOSparkleUserDriver> driver) { user_driver_ = std::move(driver); }

  platform::Updater* updater() const { return updater_.get(); }
  void set_updater(std::unique_ptr<platform::Updater> updater) { updater_ = std::move(updater); }

  // The updater gave up on the session: records the error's description, or the general failure text.
  void updater_did_abort_with_error(platform::Updater& updater, const platform::Error& error);

 private:
  // Declared in this order so the updater, which calls into the driver and this object, goes first.
  std::unique_ptr<DAZOSparkleUserDriver> user_driver_;
  std::unique_ptr<platform::Updater> updater_;
};
