// The direct regions of ZEMruntime.h: calls among methods that cannot suspend, made as C++ calls.

#include <array>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "ZEMruntime.h"
#include "types/system/debug_flags.h"
#include "types/values/ZEMmanifests.h"
#include "utils/base/Immortal.h"
#include "zem/interpreter/value_steps.h"
#include "zem/objects/ZEMobjectInstance.h"
#include "zem/objects/method_lookup.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/ZEMsliceTimer.h"
#include "zem/threads/ZEMthread.h"
#include "zem/threads/wake_up.h"

namespace {

constexpr uint32_t kKindBits = 5;
constexpr uint32_t kCountBits = 3;

/// The signature that a call with arguments of these kinds looks up, as the general path packs it.
uint32_t signatureOf(uint32_t kinds) {
  const uint32_t count = kinds & ((1U << kCountBits) - 1);
  std::array<uint32_t, ZEMnativeArguments::kHeld> tags{};
  for (uint32_t i = 0; i < count; ++i)
    tags[i] = (kinds >> (kCountBits + kKindBits * i)) & ((1U << kKindBits) - 1);
  return packSignature(static_cast<int32_t>(count), tags.data(), nullptr);
}

struct ProofOrder {
  static auto key(const ZEMdirectProof& proof) {
    return std::tie(proof.version, proof.objectClass, proof.level, proof.kinds, proof.function, proof.method,
                    proof.name);
  }
  bool operator()(const ZEMdirectProof& left, const ZEMdirectProof& right) const {
    return key(left) < key(right);
  }
};

/// Every proof made, so that the sites that need equal ones share one record. A new one is made only when
/// a class, a kind of argument or the methods' version is met for the first time at a call.
const ZEMdirectProof* keep(const ZEMdirectProof& proof) {
  static orbel::Immortal<std::mutex> lock;
  static orbel::Immortal<std::set<ZEMdirectProof, ProofOrder>> proofs;
  const std::lock_guard hold(lock.value);
  return &*proofs.value.insert(proof).first;
}

/// Whether the turn that runs `thread` lets it go on, asked as the turn asks after a slice. A turn that
/// weighs the thread's ticks sees them only once the slice ends, so it lets a region go on no further than a
/// `weighing`. Outside a turn, only a stop ends a region.
bool turnGoesOn(const ZEMthread& thread, bool weighing) {
  orbel::SliceTurn::State& turn = orbel::SliceTurn::current();
  if (!turn.active || turn.thread != &thread) return !orbel::stopWasSignalled();
  // Each call the region made ran a slice of its callee and one of its caller after it.
  constexpr uint32_t kSlicesBetweenLooks = 2 * ZEMdirectRegion::kCallsBetweenLooks;
  if (!turn.refused) orbel::SliceTurn::ask(kSlicesBetweenLooks);
  return !turn.refused && !(turn.weighsTicks && weighing);
}

}  // namespace

ZEMdirectRegion::ZEMdirectRegion(ZEMnativeSlice& slice)
    : slice(slice),
      result(slice.thread->getReplyResult()),
      firstFrame_(slice.thread->callStack),
      first_(firstFrame_->method),
      objectClass_(slice.thread->object()->objectClass),
      level_(firstFrame_->level),
      version_(orbel::methodsVersion()),
      stackBase_(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))),
      // Calls that are traced take the general path, which traces them.
      stopped_(ZEMdebugging(ZEM_DEBUG_METHODS)) {}

const ZEMdirectProof* ZEMdirectRegion::prove(ZEMdirectSite& site, uint32_t kinds, ZEMnativeMethod function,
                                             const ZEMtype& name) {
  if (kinds == kZEMnoDirectKinds || !name.isString()) return nullptr;
  ZEMthread& thread = *slice.thread;
  static const ZEMarray& noArguments = *new ZEMarray;
  uint32_t level = 0;
  ZEMinvocationData* const found = orbel::matchMethodQuietly(thread.object(), &level,
                                                             {.method = name.asString(),
                                                              .target = thread.getThisObject().asOID(),
                                                              .argc = kinds & ((1U << kCountBits) - 1),
                                                              .argv = noArguments,
                                                              .signature = signatureOf(kinds)});
  if (found == nullptr || level != level_ || found->invocationMode != ZEM_INVOKE_QAL2_NATIVE ||
      found->entry.function != function) {
    return nullptr;
  }
  const ZEMdirectProof* proof = keep({version_, objectClass_, level_, kinds, function, found, &name});
  site.proof.store(proof, std::memory_order_release);
  return proof;
}

bool ZEMdirectRegion::look() {
  callsUntilLook_ = kCallsBetweenLooks;
  version_ = orbel::methodsVersion();
  if (!turnGoesOn(*slice.thread, ++looks_ % kLooksBetweenWeighings == 0)) stopped_ = true;
  return !stopped_;
}

void ZEMdirectRegion::tallySlowly(ZEMinvocationData* method, uint32_t invocations, uint32_t slices) {
  threadSlices_ += slices;
  for (uint32_t i = 0; i < used_; ++i) {
    if (tallies_[i].method != method) continue;
    tallies_[i].invocations += invocations;
    tallies_[i].slices += slices;
    return;
  }
  if (used_ == kTallies) flush();
  tallies_[used_++] = {method, invocations, slices};
}

void ZEMdirectRegion::flush() {
  ZEMthread& thread = *slice.thread;
  orbel::MethodTally& tally = orbel::MethodTally::ofThisKernelThread();
  for (uint32_t i = 0; i < used_; ++i) {
    tally.countInvocations(*tallies_[i].method, tallies_[i].invocations);
    tally.chargeSlices(*tallies_[i].method, 0, tallies_[i].slices);
  }
  used_ = 0;
  constexpr auto relaxed = std::memory_order_relaxed;
  thread.totalSlices.store(thread.totalSlices.load(relaxed) + threadSlices_, relaxed);
  threadSlices_ = 0;
}

void* ZEMdirectRegion::suspend(const ZEMdirectProof* entry, uint32_t position, ZEMtype* const* arguments,
                               uint32_t count) {
  ZEMthread& thread = *slice.thread;
  if (depth_ == 1) {
    // The method that the region began with already has its frame, which holds its arguments.
    firstFrame_->programCounter = position;
    return firstFrame_->threadStack;
  }
  std::array<ZEMtype, ZEMnativeArguments::kHeld> held;
  for (uint32_t i = 0; i < count; ++i) held[i] = std::move(*arguments[i]);
  // The frames come innermost first, each below the one before it, so the thread's frame stack gets them
  // in the opposite order to the one in which they return.
  ZEMinvocationFrame* const frame = thread.makeFrame(*firstFrame_, entry->method, level_,
                                                     entry->name->asString(), held.data(), count, true);
  frame->programCounter = position;
  if (outermostGiven_ == nullptr) {
    frame->callerFrame = thread.callStack;
    thread.callStack = frame;
  } else {
    frame->callerFrame = outermostGiven_->callerFrame;
    outermostGiven_->callerFrame = frame;
  }
  outermostGiven_ = frame;
  return frame->threadStack;
}

int ZEMdirectRegion::callGenerally(const ZEMtype& method, ZEMnativeArguments& arguments) {
  if (!arguments.set().isNil()) return callGenerally(method, arguments.set());
  keepResult();
  const ZEMtype name = method.target();
  slice.callOut();
  orbel::callMethodAndYield(*slice.thread, name, {arguments.values(), arguments.count()});
  return kUnwound;
}

int ZEMdirectRegion::callGenerally(const ZEMtype& method, const ZEMtype& arguments) {
  keepResult();
  const ZEMtype name = method.target();
  const ZEMtype set = arguments.target();
  slice.callOut();
  orbel::callMethodAndYield(*slice.thread, name, set);
  return kUnwound;
}

void ZEMdirectRegion::keepResult() { slice.thread->setOwnResult(result); }
