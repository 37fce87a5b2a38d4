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
