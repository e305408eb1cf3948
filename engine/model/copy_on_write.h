// CopyOnWrite: a value that copies share until one of them is changed, which then gets a
// value of its own first. Every copy of a document (each undo step holds one) copies every
// layer, so the parts a command rarely changes and a file may make large (tagged blocks kept
// as read, a layer's keys) are held this way.
#pragma once

#include <memory>

#include "model/export.h"

namespace kestro KESTRO_API {

template <typename T>
class CopyOnWrite {
 public:
  CopyOnWrite() = default;

  // The value; an empty one while none was ever given.
  const T& get() const {
    static const T kEmpty{};
    return value_ ? *value_ : kEmpty;
  }

  // The value for changing, this copy's own: one shared with other copies is copied first.
  // A reference from here must not be kept across a copy of the holder, or changes through it
  // would show in that copy too.
  T& edit() {
    if (!value_) {
      value_ = std::make_shared<T>();
    } else if (value_.use_count() > 1) {
      value_ = std::make_shared<T>(*value_);
    }
    return *value_;
  }

  // The storage the copies sharing it have in common; null while none is held.
  const void* identity() const { return value_.get(); }

 private:
  std::shared_ptr<T> value_;
};

}  // namespace kestro
