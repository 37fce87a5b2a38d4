#include "zem/objects/ZEMmethod.h"

#include <utility>

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMprofileRecord.h"
#include "zem/objects/method_lookup.h"

namespace {

ZEM_DEFINE_COUNTER(methodTotal);
ZEM_DEFINE_COUNTER(alternativeMethodTotal);

ZEMassoc describe(const ZEMinvocationData& alternative) {
  ZEMassoc description;
  description["invocationMode"] = static_cast<uint32_t>(alternative.invocationMode);
  description["signature"] = alternative.signature;
  description["anyMask"] = alternative.anyMask;
  description["stackSize"] = alternative.stackSize;
  description["totalTicks"] = static_cast<int64_t>(alternative.totalTicks.load(std::memory_order_relaxed));
  description["totalSlices"] = alternative.totalSlices.load(std::memory_order_relaxed);
  description["totalInvocations"] = alternative.totalInvocations.load(std::memory_order_relaxed);
  return description;
}

}  // namespace

ZEMmethod::ZEMmethod(const ZEMstring& methodName, std::unique_ptr<ZEMinvocationData> first)
    : name(methodName) {
  addAlternative(std::move(first));
  methodTotal().add(1);
}

ZEMmethod::~ZEMmethod() {
  while (alternatives) takeAlternative();
  methodTotal().add(-1U);
}

void ZEMmethod::addAlternative(std::unique_ptr<ZEMinvocationData> alternative) {
  if (!alternative->allocateFrame) alternative->allocateFrame = defaultAllocateFrame;
  if (!alternative->freeFrame) alternative->freeFrame = defaultFreeFrame;
  if (alternatives) alternativeMethodTotal().add(1);
  alternative->method = this;
  alternative->next = alternatives;
  alternatives = alternative.release();
  orbel::noteMethodsChanged();
}

std::unique_ptr<ZEMinvocationData> ZEMmethod::takeAlternative() {
  std::unique_ptr<ZEMinvocationData> head(std::exchange(alternatives, alternatives->next));
  if (alternatives) alternativeMethodTotal().add(-1U);
  orbel::noteMethodsChanged();
  return head;
}

void ZEMmethod::mergeAlternatives(ZEMmethod* other) {
  if (other->alternatives) addAlternative(other->takeAlternative());
  other->removeReference();
}

uint32_t ZEMmethod::describeAlternatives(ZEMtype& array, uint32_t start) const {
  uint32_t index = start;
  for (const ZEMinvocationData* alternative = alternatives; alternative; alternative = alternative->next) {
    array[++index] = describe(*alternative);
  }
  return index;
}
