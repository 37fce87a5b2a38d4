#pragma once

#include <cstdint>
#include <utility>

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
///
/// Code that goes on to the next slice without even leaving its own loop (ZEMsliceTimer::startsNextSlice)
/// asks the rule only once every kSlicesAsked slices, for all of them at once, so that a call costs no
/// question; the slices that have not yet been asked for are handed to the next question all the same.
class [[nodiscard]] SliceTurn {
 public:
  /// Slices that code which stays in its loop runs between two questions to the turn's rule. The stop flag
  /// and the turn's share are thereby seen within that many calls.
  static constexpr uint32_t kSlicesAsked = 64;

  /// `another(slices)`, asked after each slice of `thread` or after `slices` of them, says whether the turn
  /// goes on; `weighsTicks` says whether it looks at the thread's ticks, which must then be up to date
  /// whenever it is asked.
  template <typename Another>
  SliceTurn(ZEMthread& thread, Another& another, bool weighsTicks) : outer_(current()) {
    settle();
    State& state = current();
    state.active = true;
    state.haveEnd = false;
    state.refused = false;
    state.unasked = 0;
    state.weighsTicks = weighsTicks;
    state.thread = &thread;
    state.context = &another;
    state.another = [](void* context, uint32_t slices) { return (*static_cast<Another*>(context))(slices); };
  }
  ~SliceTurn() {
    if (settle()) MethodTally::ofThisKernelThread().flush();
    State& state = current();
    state.active = outer_.active;
    state.haveEnd = false;
    state.refused = outer_.refused;
    state.unasked = outer_.unasked;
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
    uint32_t unasked;  ///< slices that have ended without the rule asked about them
    uint64_t lastEnd;
    ZEMthread* thread;  ///< whose turn it is
    void* context;
    bool (*another)(void* context, uint32_t slices);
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
    if (goesOn) goesOn = ask(1);
    if (!goesOn) settle();
    return goesOn;
  }

  /// Whether `thread`'s outermost slice timer is the one that runs, within the turn of that thread.
  static bool timesOutermost(const ZEMthread& thread) {
    const State& state = current();
    return state.active && !state.refused && state.thread == &thread && state.depth == 1;
  }

  /// Asks the rule about `slices` more that have ended, and those yet unasked for. Once it has refused, the
  /// turn ends.
  static bool ask(uint32_t slices) {
    State& state = current();
    state.refused = !state.another(state.context, slices + std::exchange(state.unasked, 0));
    return !state.refused;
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
///
/// Code that runs the thread's next slice within its own loop, as the interpreter does across a call or a
/// return, tells the timer so with startsNextSlice, and the timer then charges the slice that ended as if
/// its own lifetime had ended there and a new one begun.
class [[nodiscard]] ZEMsliceTimer {
 public:
  explicit ZEMsliceTimer(ZEMthread& thread)
      : thread_(thread), method_(thread.callStack->method), start_(begin(thread, *method_)) {}
  ~ZEMsliceTimer() { end(); }
  ZEMsliceTimer(const ZEMsliceTimer&) = delete;
  ZEMsliceTimer& operator=(const ZEMsliceTimer&) = delete;

  /// Whether the thread's slice that has just ended may be followed at once by its next, which runs `next`,
  /// without this timer's end: only within the turn of the thread, when this timer is the outermost, and
  /// when the turn's rule, asked every SliceTurn::kSlicesAsked slices, agrees. The ended slice is counted
  /// when it does; otherwise this timer's end counts it.
  bool startsNextSlice(ZEMinvocationData& next) {
    Turn::State& turn = Turn::current();
    if (!Turn::timesOutermost(thread_)) return false;
    if (turn.unasked + 1 >= Turn::kSlicesAsked) {
      if (turn.weighsTicks) chargeSoFar();
      if (!Turn::ask(1)) return false;
    } else {
      ++turn.unasked;
    }
    ++endedSlices_;
    if (&next != method_) {
      chargeSoFar();
      method_ = &next;
    }
    return true;
  }

  /// After startsNextSlice has agreed: how many more slices of the same method may follow in the same way,
  /// each told afterwards through carriedOn, before the turn's rule is due to be asked again.
  uint32_t slicesBeforeAsking() const { return Turn::kSlicesAsked - 1 - Turn::current().unasked; }

  /// Counts `slices` of the method that startsNextSlice agreed to last, each ended and followed by the next
  /// without asking, as startsNextSlice would have counted them.
  void carriedOn(uint32_t slices) {
    Turn::current().unasked += slices;
    endedSlices_ += slices;
  }

 private:
  using Turn = orbel::SliceTurn;

  /// Charges the ticks up to now, and the slices that have ended, to the method that ran them, together with
  /// the span that this timer carries on; from now on the timer carries nothing.
  void chargeSoFar() {
    Turn::State& turn = Turn::current();
    const uint64_t now = readTicks();
    uint64_t start = start_;
    uint32_t slices = endedSlices_;
    if (turn.carrying) {
      start = turn.openStart;
      slices += turn.openSlices;
      turn.carrying = false;
      turn.openMethod = nullptr;
    }
    Turn::charge(thread_, *method_, now - start, slices);
    start_ = now;
    endedSlices_ = 0;
  }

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
    uint32_t slices = endedSlices_ + 1;
    if (--turn.depth == 0) {
      if (turn.carrying) {
        start = turn.openStart;
        slices += turn.openSlices;
      }
      turn.carrying = false;
      turn.openMethod = nullptr;
      if (turn.active && !turn.weighsTicks && turn.thread == &thread_) {
        turn.openThread = &thread_;
        turn.openMethod = method_;
        turn.openStart = start;
        turn.openSlices = slices;
        return;
      }
      if (turn.active) {
        turn.lastEnd = readTicks();
        turn.haveEnd = true;
        Turn::charge(thread_, *method_, turn.lastEnd - start, slices);
        return;
      }
    }
    Turn::charge(thread_, *method_, readTicks() - start, slices);
  }

  ZEMthread& thread_;
  ZEMinvocationData* method_;  ///< of the slice that runs
  uint64_t start_;
  uint32_t endedSlices_ = 0;  ///< since start_, besides the one that runs
};
