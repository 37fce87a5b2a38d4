#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "utils/base/compiler_hints.h"
#include "zem/objects/ZEMobject.h"
#include "zem/threads/FrameStack.h"
#include "zem/threads/RunState.h"
#include "zem/threads/ZEMinvocationFrame.h"

class ZEMobjectInstance;
class ZEMthreadController;

namespace orbel {

/// Where a thread stands with its object. Guarded by the object's admission lock.
struct Admission {
  enum Standing : uint8_t { Outside, Delayed, Holding, HoldReleased };

  Standing standing = Outside;
  /// A delete that a method of the object sent to it: it comes before every call that waits, since what
  /// waits behind the deleting method must not run on the object it deleted.
  bool ahead = false;
  uint32_t arrival = 0;  ///< while delayed: its turn, see ZEMobjectInstance::arrivals
  ZEMthread* previous = nullptr;
  ZEMthread* next = nullptr;
};

/// One request of a thread that awaits its answer: the thread, and the number that its RunState gave the
/// request.
struct Request {
  const ZEMthread* asker = nullptr;  ///< only ever compared: it may be gone
  uint32_t number = 0;

  bool operator==(const Request&) const = default;
};

/// What a thread is made of, but for the OID to notify, taken from its invocation as it arrives. A call
/// that has to wait for its object keeps only this, and becomes a thread as it is admitted, or the next call
/// of the thread that ends before it (ZEMthread::renew); whatever the thread takes from its caller and from
/// its class is taken here, so that it is the same every way.
struct ThreadMakings {
  ThreadMakings(ZEMinvocationData* found, uint32_t foundLevel, const ZEMinvocation& call);
  ThreadMakings(ThreadMakings&&) = default;
  ThreadMakings& operator=(ThreadMakings&&) = default;

  /// Counts the thread as made, and gives it its number, as the thread would have it at once.
  void reserveIdentity();

  ZEMoid target;
  ZEMstring name;
  ZEMarray argv;  ///< holds no storage when there are no arguments
  ZEMinvocationData* method;
  const ZEMthread* caller;
  const ZEMthread* asker;  ///< with `request`, the request that the thread answers
  uint32_t request;
  uint32_t level;
  uint32_t argc;
  uint32_t number = 0;  ///< the thread's instance number, once reserved
  int32_t priority = 0;
  uint32_t arrival = 0;  ///< while it waits for its object, its turn: see ZEMobjectInstance::arrivals
  ZEMtype replyTo;
  ZEMtype userID;
  ZEMtype threadContext;
};

}  // namespace orbel

/// A thread of the language: one invocation of a method, with the methods that it calls on the same
/// object. It is an object itself, so that a reply can be sent to it.
///
/// The first reference is the runtime's, which drops it when the thread has ended. Fields and operations
/// are for the code that the thread is running, unless they say that anyone may use them; whoever does
/// that holds a reference.
class ZEMthread final : public ZEMobject {
 public:
  /// A thread that is to run `method`, which was found at `level` of `target`.
  ZEMthread(ZEMobjectInstance* target, ZEMinvocationData* method, uint32_t level, const ZEMinvocation& call);

  /// The same from the makings that an invocation left, whose caller, if it had one, may be gone by now.
  ZEMthread(ZEMobjectInstance* target, orbel::ThreadMakings&& makings, const ZEMoid* notify = nullptr);

  /// Whether nothing but the runtime and the caller, who holds one reference, can reach the thread, which
  /// has ended well and ran in slices: then it may take on a waiting call of its object, see renew. Any
  /// OID of the thread, a notice or an exception to come, or a reference held elsewhere rules that out.
  bool mayTakeAnotherCall() const;

  /// Makes the ended thread over into the thread that `makings` would make, as the next call of its object
  /// that it holds already: a fresh frame, run state, statistics and user, the instance number that the
  /// makings reserved, and nothing of the call before but the memory of its frames and its controller.
  void renew(orbel::ThreadMakings&& makings);

  /// An identity only: it has no frame and never runs, but can stand as the caller of an invocation. The
  /// first reference is its maker's.
  ZEMthread(const ZEMstring& userName, const ZEMstring& password);

  ~ZEMthread() override;

  // For anyone

  bool isThread() const override { return true; }

  /// Acts on "reply", "setAsPreemptable", "suspendThread", "terminateThread", "releaseThread",
  /// "handleException" and "getTickCount" at once; no thread is made.
  orbel::Ref<ZEMthread> performCall(int32_t* status, const ZEMinvocation& call) override;

  ZEMthreadState threadState() const { return runState.state(); }

  /// The object on which all frames run, even after its deletion; null for an identity.
  ZEMobjectInstance* object() const;

  /// Hands the thread a result, and resumes it if it waits.
  void setReplyResult(const ZEMtype& value, bool leaveSuspended = false);

  /// Hands the thread an answer to `request`. When that is a request of this thread, the answer is dropped
  /// unless the thread awaits that request now and it has had no answer yet; any other answer is taken.
  void takeAnswer(const ZEMtype& value, const orbel::Request& request);

  /// Ends the thread with status 0, as threadEnd does.
  void terminateThread();

  /// Lets the object's delayed threads start while this one goes on. Only the first call does anything.
  void releaseObjectHold();

  // What a method reads and notes

  /// The variables of the object at the current frame's level. They stay valid for the thread's life. Null,
  /// with an error record, for an identity and after this thread has deleted its object.
  void* getInstanceData() const;

  const ZEMtype& getThisObject() const { return callStack->thisObject; }
  const ZEMtype& getUserID() const { return userID; }

  /// The thread's own OID, made on first use, which admits only the user that it has at that time.
  const ZEMtype& threadOID() { return thisThread_.isNil() ? makeThreadOID() : thisThread_; }
  const ZEMtype& getReplyOID() { return threadOID(); }

  /// The latest reply, or result of a called method. A reply gets here only through this call, so that it
  /// never changes under the running code; ask again after each send.
  ZEMtype& getReplyResult() {
    if (runState.hasReply()) replyResult_.replace(runState.takeReply());
    return replyResult_;
  }

  bool inCalledMethod() const { return callStack && callStack->callerFrame; }
  void setPC(uint32_t position) { callStack->programCounter = position; }
  void noteObjectModified() { objectModifiedFlag = true; }

  /// `file` is not copied.
  void noteLineNumber(uint32_t line, const char* file) {
    sourceLine = line;
    sourceFile = file;
  }

  // Sends and calls. A hash of 0 is computed from the name.

  /// Sends to an OID or a named service. `replyTo` is an OID or nil. Gives the status of the delivery, or -1
  /// for an argument of another kind. After a failure no reply is pending, and the result is nil.
  int32_t sendMessage(const ZEMtype& method, uint32_t hash, const ZEMtype& argumentSet,
                      const ZEMtype& destination, const ZEMtype& replyTo);

  /// The same with the arguments themselves, which the message takes over.
  int32_t sendMessageWithArguments(const ZEMtype& method, uint32_t hash, std::span<ZEMtype> arguments,
                                   const ZEMtype& destination, const ZEMtype& replyTo);

  /// The form that generated code uses. Sends have no time limit.
  template <typename Timeout>
  int32_t sendMessageWithSetArgument(const ZEMtype& method, uint32_t hash, const ZEMtype& argumentSet,
                                     const ZEMtype& destination, const ZEMtype& replyTo, const Timeout&) {
    return sendMessage(method, hash, argumentSet, destination, replyTo);
  }

  /// Pushes a frame for another method of the same object, which the next slice runs. Gives 0 or -1. When
  /// nothing is pushed, the result is nil.
  int32_t callMethodWithSetArgument(const ZEMtype& method, uint32_t hash, const ZEMtype& argumentSet);

  /// The same with the arguments themselves, which the called method takes over.
  int32_t callMethodWithArguments(const ZEMtype& method, uint32_t hash, std::span<ZEMtype> arguments);

  void pushFrame(ZEMinvocationData* method, uint32_t level, const ZEMstring& name, uint32_t argc,
                 ZEMarray argv);
  /// The same with at most ZEMinvocationFrame::kHeldArguments arguments, which the frame copies, or with
  /// `take` takes over. A `lastingName` that outlives the frame holds the name that the frame shows.
  void pushFrame(ZEMinvocationData* method, uint32_t level, const ZEMstring& name, ZEMtype* arguments,
                 uint32_t argc, bool take, const ZEMtype* lastingName = nullptr) {
    ZEMinvocationFrame* const frame =
        makeFrame(*callStack, method, level, name, arguments, argc, take, lastingName);
    frame->callerFrame = callStack;
    callStack = frame;
  }
  void popFrame() { dropFrame(std::exchange(callStack, callStack->callerFrame)); }
  /// The return of a called method: its result becomes the thread's own, and its frame goes.
  void returnToCaller(ZEMtype result) {
    setOwnResult(std::move(result));
    popFrame();
  }

  /// A frame on the thread's stack, made as ZEMinvocationFrame's constructor of these arguments makes it,
  /// and linked to none: the caller links it, and gives it back with dropFrame once it is unlinked.
  template <typename Who, typename... Rest>
  ORBEL_ALWAYS_INLINE ZEMinvocationFrame* makeFrame(Who&& who, ZEMinvocationData* method, Rest&&... rest) {
    void* const memory = frames_.take(ZEMinvocationFrame::bytesFor(*method));
    try {
      return ::new (memory) ZEMinvocationFrame(std::forward<Who>(who), method, std::forward<Rest>(rest)...);
    } catch (...) {
      frames_.give(memory);
      throw;
    }
  }
  void dropFrame(ZEMinvocationFrame* frame) {
    frame->~ZEMinvocationFrame();
    frames_.give(frame);
  }
  /// Lets the heap have the frame stack's memory that no frame uses, as memory runs short.
  void trimFrames() { frames_.trim(); }

  /// Sends "handleException" with [name] to the thread's object.
  int32_t generateException(const char* name);

  /// See ::returnReply and ::returnFromFrame. The frame may be gone afterwards.
  int32_t returnReply(const ZEMtype& result);
  void exitRoutine();

  /// Sets the result from within the thread, so that no reply is pending any more.
  void setOwnResult(ZEMtype result) {
    getReplyResult().replace(static_cast<ZEMtype&&>(result));
    runState.setReplyPending(false);
  }
  /// The same for a result that owns nothing, which is copied bit for bit.
  void setPlainOwnResult(const ZEMtype& result) {
    const auto value = result.value;  // `result` may be the cell itself
    const uint32_t type = result.type;
    ZEMtype& cell = getReplyResult();
    if (!orbel::kSelfContainedKinds.contains(cell.type)) cell.releaseValue();
    cell.value = value;
    cell.type = type;
    runState.setReplyPending(false);
  }

  // Waiting. A thread that runs in slices is only marked, and must end its slice; it is not run again
  // before it has, so it may still store results. A thread with a POSIX thread of its own blocks.

  /// Call before a send whose reply is to be awaited.
  void setResultPending() { runState.setReplyPending(true); }

  /// After a true answer, a reply that arrives before suspendThread makes that call do nothing.
  bool replyStillPending() { return runState.expectReply(); }

  /// Waits for a reply, startThread, or an event that was made for this thread earlier in the slice.
  void suspendThread();

  /// Waits for the reply to a send. False when that has been answered, or has failed, already.
  bool suspendUnlessAnswered() {
    if (!replyStillPending()) return false;
    suspendThread();
    return true;
  }

  /// Offers the processor to others. A thread that runs in slices does that by ending its slice.
  void yieldSlice();

  ZEMinvocationFrame* callStack = nullptr;  ///< the current frame, on frames_; null for an identity
  ZEMtype userID;
  ZEMtype threadContext;  ///< an assoc, inherited from the caller
  ZEMtype fromObject;     ///< where the result goes: an OID or nil
  ZEMtype threadErrorCode;
  const char* sourceFile = nullptr;
  uint32_t sourceLine = 0;
  int32_t priority = 0;
  bool objectModifiedFlag = false;

  // For the runtime

  /// Runs one slice through the controller. The caller is the owner; see RunState.
  void runSlice();

  bool deletedItsObject = false;
  bool raisingException = false;  ///< failures raise nothing more meanwhile
  /// Whether the answer to the invocation is no longer this thread's to give. Returning, a "reply" to the
  /// reply-to, or a send that passes the reply-to on gives it away; after that the thread neither returns
  /// an answer nor answers nil when it fails, so that its caller gets one answer.
  bool answerGiven = false;
  /// Whether a send that was to pass the reply-to on failed. The answer is then still this thread's to
  /// give, and a thread that ends without giving it answers nil, since its caller awaits an answer that
  /// no other thread will give.
  bool passingOnFailed = false;
  /// The request that this thread's answer belongs to: the caller's, or the one that the caller passed on.
  orbel::Request answers;
  const ZEMthread* callerThread;  ///< only ever compared: it may be gone
  std::optional<ZEMoid> notifyOnTermination;
  std::unique_ptr<ZEMthreadController> controller;  ///< set as the thread starts; none for a direct call
  orbel::RunState runState;
  orbel::Admission admission;

 private:
  const ZEMtype& makeThreadOID();
  /// Takes what a thread takes from the invocation that makes it, its first frame among it.
  void takeCall(orbel::ThreadMakings&& makings);

  orbel::FrameStack frames_;  ///< holds every frame of the thread
  const orbel::Ref<ZEMobject> object_;
  ZEMtype thisThread_;
  ZEMtype replyResult_;
};

namespace orbel {

/// Whether two values are OIDs of the same recipient, whatever access lists they carry.
bool sameRecipient(const ZEMtype& first, const ZEMtype& second);

/// The request that an answer to `call` belongs to: the calling thread's latest, or, when the caller passes
/// its own reply-to on, the one that the caller answers itself. None without a calling thread.
Request requestAnswered(const ZEMinvocation& call);

}  // namespace orbel

/// Defines the class Standard.Thread. The boot calls it before any thread is made.
void registerThreadClass();

/// Starts a new thread according to its method's invocation mode, or resumes one that has started. A direct
/// call is over when this returns. Gives the thread, or null when it has ended that way or could not start.
/// The caller holds a reference.
ZEMthread* startThread(ZEMthread* thread);

/// Ends a thread, from anywhere: it sends "threadTerminated" if asked to, frees its object for the next
/// thread and loses the runtime's reference. While the thread's code is running, that waits until the code
/// has returned. Only the first call counts.
void threadEnd(ZEMthread* thread, int32_t exitStatus);

/// Leaves the current method with a result, which goes to the calling frame or else to the reply-to; the
/// first frame's return ends the thread. Gives 0, the status of the reply's delivery, or -1 when the
/// reply-to is neither an OID nor nil.
int32_t returnReply(ZEMthread* thread, const ZEMtype& result);

/// These always give 0.
int32_t returnReply(ZEMthread* thread, const ZEMoid& result);
template <orbel::PlainNumber T>
int32_t returnReply(ZEMthread* thread, T result) {
  returnReply(thread, ZEMtype(result));
  return 0;
}

/// Leaves the current method without a result. Nobody gets a reply.
void returnFromFrame(ZEMthread* thread);

/// The thread needs a frame, and must not be running elsewhere.
void dumpThread(ZEMthread* thread, std::ostream& out);

/// Makes a value nil if it is an OID.
void clearOidValue(ZEMtype& value);

/// The member at a set's cursor, which advances. At the end, and for a value that is not a set, it gives
/// the shared nil and sets `exhausted` to 1; otherwise to 0.
const ZEMtype& nextSetMember(int32_t* exhausted, const ZEMtype& container);

/// The same step under the names by which other code, generated modules among it, calls it.
inline const ZEMtype& setStorageOrEmpty(int32_t* exhausted, const ZEMtype& container) {
  return nextSetMember(exhausted, container);
}
inline const ZEMtype& QALnextIterator(int32_t* exhausted, const ZEMtype& container) {
  return nextSetMember(exhausted, container);
}
