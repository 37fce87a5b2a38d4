#pragma once

#include <cstdint>

#include "utils/time/clock.h"
#include "zem/threads/MethodTally.h"
#include "zem/threads/ZEMthread.h"

namespace orbel {

/// The slices that one kernel thread runs back to back, in one turn of a thread. Within it the reading that
/// ends one slice also starts the next, which halves the reads of the clock when every call ends a slice.
/// The few instructions between two slices of a turn are charged to the second.
///
/// Whoever runs a slice may go straight on to the thread's next one, without handing control back to the
/// turn, when `continues` agrees: it asks the turn's own rule once after each slice, and the turn asks it
/// again after the slices that it started itself, so either way the same slices run in the same order.
class [[nodiscard]] SliceTurn {
 public:
  /// `another`, asked after each slice of `thread`, says whether the turn goes on.
  template <typename Another>
  SliceTurn(const ZEMthread& thread, Another& another) : outer_(current()) {
    State& state = current();
    state.active = true;
    state.haveEnd = false;
    state.refused = false;
    state.thread = &thread;
    state.context = &another;
    state.another = [](void* context) { return (*static_cast<Another*>(context))(); };
  }
  ~SliceTurn() {
    State& state = current();
    state.active = outer_.active;
    state.haveEnd = false;
    state.refused = outer_.refused;
    state.thread = outer_.thread;
    state.context = outer_.context;
    state.another = outer_.another;
  }
  SliceTurn(const SliceTurn&) = delete;
  SliceTurn& operator=(const SliceTurn&) = delete;

  struct State {
    bool active;     ///< within a turn on this kernel thread
    bool haveEnd;    ///< lastEnd ended the slice just before, with none begun since
    bool refused;    ///< the turn's rule has said that it ends
    uint32_t depth;  ///< slice timers alive; only the outermost takes part in the chain
    uint64_t lastEnd;
    const ZEMthread* thread;  ///< whose turn it is
    void* context;
    bool (*another)(void* context);
  };

  static State& current() {
    static constinit thread_local State state{};
    return state;
  }

  /// Whether `thread`, whose slice has just ended outside any other, runs its next slice in this turn.
  static bool continues(const ZEMthread& thread) {
    State& state = current();
    if (!state.active || state.refused || state.thread != &thread || state.depth != 0) return false;
    state.refused = !state.another(state.context);
    return !state.refused;
  }

 private:
  const State outer_;
};

}  // namespace orbel

/// Charges the ticks of its own lifetime, and one slice, to a thread and to the method that the thread was
/// in when it began. It belongs on the stack of the thread's owner, which keeps the thread alive.
class [[nodiscard]] ZEMsliceTimer {
 public:
  explicit ZEMsliceTimer(ZEMthread& thread)
      : thread_(thread), method_(*thread.callStack->method), start_(begin()) {}
  ~ZEMsliceTimer() { charge(end() - start_); }
  ZEMsliceTimer(const ZEMsliceTimer&) = delete;
  ZEMsliceTimer& operator=(const ZEMsliceTimer&) = delete;

 private:
  static uint64_t begin() {
    orbel::SliceTurn::State& turn = orbel::SliceTurn::current();
    const bool chained = turn.depth++ == 0 && turn.haveEnd;
    turn.haveEnd = false;
    return chained ? turn.lastEnd : readTicks();
  }

  static uint64_t end() {
    orbel::SliceTurn::State& turn = orbel::SliceTurn::current();
    const uint64_t now = readTicks();
    if (--turn.depth == 0 && turn.active) {
      turn.lastEnd = now;
      turn.haveEnd = true;
    }
    return now;
  }

  void charge(uint64_t ticks) {
    constexpr auto relaxed = std::memory_order_relaxed;
    // Only the owner writes a thread's totals.
    thread_.totalTicks.store(thread_.totalTicks.load(relaxed) + ticks, relaxed);
    thread_.totalSlices.store(thread_.totalSlices.load(relaxed) + 1, relaxed);
    orbel::MethodTally::ofThisKernelThread().chargeSlice(method_, ticks);
  }

  ZEMthread& thread_;
  ZEMinvocationData& method_;
  const uint64_t start_;
};
