#pragma once

#include "zem/threads/ZEMthread.h"

namespace orbel {

/// Threads of one object, oldest first, linked through their ZEMthread::admission. It allocates nothing,
/// which keeps an idle object small, and holds no references: a thread leaves it as it ends.
class ThreadList {
 public:
  ZEMthread* front() const { return front_; }
  static ZEMthread* after(const ZEMthread* thread) { return thread->admission.next; }

  void pushBack(ZEMthread* thread) {
    thread->admission.previous = back_;
    thread->admission.next = nullptr;
    (back_ ? back_->admission.next : front_) = thread;
    back_ = thread;
  }

  /// Puts `thread` before `later`, or at the back for null.
  void insertBefore(ZEMthread* thread, ZEMthread* later) {
    if (!later) return pushBack(thread);
    ZEMthread* const earlier = later->admission.previous;
    thread->admission.previous = earlier;
    thread->admission.next = later;
    (earlier ? earlier->admission.next : front_) = thread;
    later->admission.previous = thread;
  }

  void remove(const ZEMthread* thread) {
    const Admission& links = thread->admission;
    (links.previous ? links.previous->admission.next : front_) = links.next;
    (links.next ? links.next->admission.previous : back_) = links.previous;
  }

 private:
  ZEMthread* front_ = nullptr;
  ZEMthread* back_ = nullptr;
};

}  // namespace orbel
