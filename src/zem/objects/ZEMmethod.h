#pragma once

#include <cstdint>
#include <memory>

#include "types/values/ZEMtype.h"
#include "zem/objects/ZEMinvocationData.h"

/// A method name and its alternatives, of which the one added last is tried first.
class ZEMmethod : public ZEMreferenceCount {
 public:
  ZEMmethod(const ZEMstring& methodName, std::unique_ptr<ZEMinvocationData> first);
  ZEMmethod(const ZEMmethod&) = delete;
  ZEMmethod& operator=(const ZEMmethod&) = delete;
  ~ZEMmethod() override;

  void addAlternative(std::unique_ptr<ZEMinvocationData> alternative);

  /// Takes the one alternative of `other`, and drops the caller's reference on it.
  void mergeAlternatives(ZEMmethod* other);

  /// The first alternative that accepts the call, or null.
  ZEMinvocationData* matchAlternative(uint32_t callSignature) const {
    ZEMinvocationData* alternative = alternatives;
    while (alternative && !alternative->accepts(callSignature)) alternative = alternative->next;
    return alternative;
  }

  /// As matchAlternative, and counts an invocation of the alternative found.
  ZEMinvocationData* findAlternative(uint32_t callSignature) const {
    ZEMinvocationData* alternative = matchAlternative(callSignature);
    if (alternative) alternative->totalInvocations.fetch_add(1, std::memory_order_relaxed);
    return alternative;
  }

  /// Stores one assoc per alternative in `array`, from index `start` + 1 on. Gives the last index used.
  uint32_t describeAlternatives(ZEMtype& array, uint32_t start) const;

  ZEMinvocationData* alternatives = nullptr;  ///< head of the chain, which the method owns
  const ZEMstring name;

 private:
  std::unique_ptr<ZEMinvocationData> takeAlternative();
};
