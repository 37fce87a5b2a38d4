#pragma once

#include <utility>

#include "types/values/ZEMreferenceCount.h"

namespace orbel {

/// The part of a holder that does not depend on its storage's class.
class Holder {
 public:
  Holder(const Holder& other) noexcept : storage_(other.storage_) {
    if (storage_ != nullptr) storage_->addReference();
  }
  Holder(Holder&& other) noexcept : storage_(other.release()) {}
  Holder& operator=(Holder other) noexcept {
    std::swap(storage_, other.storage_);
    return *this;
  }
  ~Holder() {
    if (storage_ != nullptr) storage_->removeReference();
  }

  /// Hands this holder's reference to the caller.
  [[nodiscard]] ZEMreferenceCount* release() noexcept { return std::exchange(storage_, nullptr); }

 protected:
  explicit Holder(ZEMreferenceCount* adopted) noexcept : storage_(adopted) {}

  ZEMreferenceCount* storage_;
};

}  // namespace orbel

/// A holder: owns one reference on a storage. Copying a holder shares the storage, and a holder that
/// was moved from has none. Holders are one word; pass and return them by value.
///
/// A reference kind is a storage derived from ZEMreferenceCount and a holder like this one:
///
///     class ZEMthing : public ZEMreferenceToData<ZEMthingStorage> {
///      public:
///       using ZEMreferenceToData::ZEMreferenceToData;
///       ...operations...
///     };
///
/// A ZEMtype keeps the holder inside its payload, so a holder adds no data members and no virtual
/// operations. (ZEMset, which has a cursor, is the exception and lives on the heap.) ZEMtype knows
/// holders by name only; a holder's header may include ZEMtype.h.
template <class Storage>
class ZEMreferenceToData : public orbel::Holder {
 public:
  /// Takes over one reference that the caller holds, such as the first one of a new storage.
  explicit ZEMreferenceToData(Storage* adopted) noexcept : Holder(adopted) {}

  Storage* storage() const { return static_cast<Storage*>(storage_); }
  Storage* operator->() const { return storage(); }
  Storage& operator*() const { return *storage(); }

  bool sharesStorageWith(const ZEMreferenceToData& other) const { return storage_ == other.storage_; }

  /// The storage, ready to be changed: copied first when another holder shares it.
  Storage& makeUnique() {
    storage_ = storage_->makeUnique();
    return *storage();
  }
};

namespace orbel {

/// Adds a reference to a storage that others hold, for a new holder to take over.
template <class Storage>
[[nodiscard]] Storage* shared(Storage* storage) {
  storage->addReference();
  return storage;
}

}  // namespace orbel
