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
/// A turn whose rule does not weigh the thread's ticks reads the clock less still: a slice that ends there
/// leaves its span open, and the next slice carries the span on when it runs the
/// same method of the same thread, so that a run of such slices costs one reading at its end. The totals
/// come out the same, since every tick of the span belongs to that one thread and method. The span is
/// charged as soon as a slice of another method begins and when the turn ends.
///
/// Whoever runs a slice may go straight on to the thread's next one, without handing control back to the
/// turn, when `continues` agrees: it asks the turn's own rule once after each slice, and the turn asks it
/// again after the slices that it started itself, so either way the same slices run in the same order.
class [[nodiscard]] SliceTurn {
 public:
  /// `another`, asked after each slice of `thread`, says whether the turn goes on; `weighsTicks` says whether
  /// it looks at the thread's ticks, which must then be up to date after every slice.
  template <typename Another>
  SliceTurn(ZEMthread& thread, Another& another, bool weighsTicks) : outer_(current()) {
    settle();
    State& state = current();
    state.active = true;
    state.haveEnd = false;
    state.refused = false;
    state.weighsTicks = weighsTicks;
    state.thread = &thread;
    state.context = &another;
    state.another = [](void* context) { return (*static_cast<Another*>(context))(); };
  }
  ~SliceTurn() {
    if (settle()) MethodTally::ofThisKernelThread().flush();
    State& state = current();
    state.active = outer_.active;
    state.haveEnd = false;
    state.refused = outer_.refused;
    state.weighsTicks = outer_.weighsTicks;
    state.thread = outer_.thread;
    state.context = outer_.context;
    state.another = outer_.another;
  }
  SliceTurn(const SliceTurn&) = delete;
  SliceTurn& operator=(const SliceTurn&) = delete;

  struct State {
    bool active;       ///< within a turn on this kernel thread
    bool haveEnd;      ///< lastEnd ended the slice just before, with none begun since
    bool refused;      ///< the turn's rule has said that it ends
    bool weighsTicks;  ///< the turn's rule looks at the thread's ticks
    uint32_t depth;    ///< slice timers alive; only the outermost takes part in the chain
    uint64_t lastEnd;
    ZEMthread* thread;  ///< whose turn it is
    void* context;
    bool (*another)(void* context);
    ZEMthread* openThread;          ///< the thread of the open span
    ZEMinvocationData* openMethod;  ///< the method of the open span; null when none is open
    uint64_t openStart;             ///< where the open span, or the running slice that carries it, began
    uint32_t openSlices;            ///< the slices that have ended in the open span
    bool carrying;                  ///< the running outermost slice carries an earlier span on
  };

  static State& current() {
    static constinit thread_local State state{};
    return state;
  }

  /// Whether `thread`, whose slice has just ended outside any other, runs its next slice in this turn.
  static bool continues(const ZEMthread& thread) {
    State& state = current();
    bool goesOn = state.active && !state.refused && state.thread == &thread && state.depth == 0;
    if (goesOn) {
      state.refused = !state.another(state.context);
      goesOn = !state.refused;
    }
    if (!goesOn) settle();
    return goesOn;
  }

  /// The ticks of `thread` so far, with those that this kernel thread has yet to charge to it.
  static uint64_t ticksOf(const ZEMthread& thread) {
    if (current().openThread == &thread) catchUp();
    return thread.totalTicks.load(std::memory_order_relaxed);
  }

  /// Charges the ticks of the open span, or of the span that the running slice carries on, so far.
  static void catchUp() {
    State& state = current();
    if (state.openMethod == nullptr) return;
    const uint64_t now = readTicks();
    charge(*state.openThread, *state.openMethod, now - state.openStart, state.openSlices);
    state.openSlices = 0;
    if (state.carrying) {
      state.openStart = now;
      return;
    }
    state.openMethod = nullptr;
    state.lastEnd = now;
    state.haveEnd = state.active;
  }

  /// Charges the open span, if one is open and no slice carries it. Returns whether there was one.
  static bool settle() {
    const State& state = current();
    if (state.openMethod == nullptr || state.carrying) return false;
    catchUp();
    return true;
  }

  /// Only the owner writes a thread's totals.
  static void charge(ZEMthread& thread, ZEMinvocationData& method, uint64_t ticks, uint32_t slices) {
    constexpr auto relaxed = std::memory_order_relaxed;
    thread.totalTicks.store(thread.totalTicks.load(relaxed) + ticks, relaxed);
    thread.totalSlices.store(thread.totalSlices.load(relaxed) + slices, relaxed);
    MethodTally::ofThisKernelThread().chargeSlices(method, ticks, slices);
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
      : thread_(thread), method_(*thread.callStack->method), start_(begin(thread, method_)) {}
  ~ZEMsliceTimer() { end(); }
  ZEMsliceTimer(const ZEMsliceTimer&) = delete;
  ZEMsliceTimer& operator=(const ZEMsliceTimer&) = delete;

 private:
  using Turn = orbel::SliceTurn;

  static uint64_t begin(ZEMthread& thread, ZEMinvocationData& method) {
    Turn::State& turn = Turn::current();
    if (turn.depth++ != 0) return readTicks();
    if (turn.openMethod != nullptr) {
      if (turn.openThread == &thread && turn.openMethod == &method) {
        turn.carrying = true;
        return turn.openStart;
      }
      Turn::settle();
    }
    const bool chained = turn.haveEnd;
    turn.haveEnd = false;
    return chained ? turn.lastEnd : readTicks();
  }

  void end() {
    Turn::State& turn = Turn::current();
    uint64_t start = start_;
    uint32_t slices = 1;
    if (--turn.depth == 0) {
      if (turn.carrying) {
        start = turn.openStart;
        slices += turn.openSlices;
      }
      turn.carrying = false;
      turn.openMethod = nullptr;
      if (turn.active && !turn.weighsTicks && turn.thread == &thread_) {
        turn.openThread = &thread_;
        turn.openMethod = &method_;
        turn.openStart = start;
        turn.openSlices = slices;
        return;
      }
      if (turn.active) {
        turn.lastEnd = readTicks();
        turn.haveEnd = true;
        Turn::charge(thread_, method_, turn.lastEnd - start, slices);
        return;
      }
    }
    Turn::charge(thread_, method_, readTicks() - start, slices);
  }

  ZEMthread& thread_;
  ZEMinvocationData& method_;
  const uint64_t start_;
};
