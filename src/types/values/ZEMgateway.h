#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include "types/values/ZEMoid.h"

/// The OID, if any, to which an object, a class or an external OID sends its messages on. Workers
/// read it while others replace it, so it is guarded by lock region 2.
class ZEMgateway {
 public:
  /// Null clears it. The caller does not hold region 2.
  void set(const ZEMoid* gateway);
  std::optional<ZEMoid> get() const;

  /// Whether one is set, without the lock: a caller that finds none has the answer of a moment ago,
  /// and reads one that is set under region 2.
  bool isSet() const { return isSet_.load(std::memory_order_acquire); }

  /// The forms for a caller that holds region 2. It must keep the old OID until it has unlocked,
  /// because the last reference on a record takes the region to leave the registry.
  const std::optional<ZEMoid>& getLocked() const { return oid_; }
  [[nodiscard]] std::optional<ZEMoid> exchangeLocked(std::optional<ZEMoid> gateway) {
    isSet_.store(gateway.has_value(), std::memory_order_release);
    return std::exchange(oid_, std::move(gateway));
  }

 private:
  std::optional<ZEMoid> oid_;
  std::atomic<bool> isSet_{false};
};
