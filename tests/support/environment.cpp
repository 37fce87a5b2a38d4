#include "support/environment.h"

#include <cstdlib>
#include <iterator>
#include <map>
#include <vector>

#include "types/encoding/ZEMencode.h"
#include "types/values/ZEMprofileRecord.h"
#include "utils/logging/log.h"
#include "zem/objects/acl.h"
#include "zem/objects/creation.h"
#include "zem/objects/standard_object.h"
#include "zem/objects/users.h"
#include "zem/threads/delivery.h"
#include "zem/threads/kernel_workers.h"
#include "zem/threads/main_loop.h"

namespace orbel::test {
namespace {

constexpr const char* kNameSpace = "Test";
constexpr uint32_t kVersion = 1;
constexpr uint32_t kCellBytes = NativeClass::kCells * sizeof(ZEMtype);
constexpr uint32_t kSlicesPerTurn = 20000;
constexpr int32_t kGraceSeconds = 60;

constexpr ZEMinstanceVarDescr kVariables[] = {
    {"first", ZEM_ANY, ZEM_ANY}, {"second", ZEM_ANY, ZEM_ANY}, {nullptr, 0, 0}};

/// Filled before any method runs.
std::map<const ZEMinvocationData*, Body> closures;

int runClosure(ZEMthread* thread) { return closures.at(thread->callStack->method)(thread); }

int32_t deliver(ZEMthread* sender, const ZEMtype& destination, const char* method, Arguments arguments,
                const ZEMtype* replyTo) {
  return deliverInvocation(sender, ZEMstring(method), 0, arguments.size(), ZEMarray::of(arguments),
                           destination, replyTo);
}

}  // namespace

NativeClass::NativeClass(const char* name, std::initializer_list<const char*> bases)
    : name_(name),
      record_(ZEMdefineNewClass(ZEMstring(kNameSpace), ZEMstring(name), kVersion, kCellBytes, false, nullptr,
                                nullptr, nullptr)) {
  record_->setStorageDescription(kVariables);
  for (auto base = std::rbegin(bases); base != std::rend(bases); ++base) {
    record_->inheritFromClass(ZEMstring(""), ZEMstring(*base), 0, false);
  }
  record_->resolveLinkages();
  defineMethod("create", nullptr, ZEM_INVOKE_DIRECT);
}

void NativeClass::defineMethod(const char* name, ZEMnativeMethod body, int32_t mode) {
  ZEMdefineNewMethod(
      {kNameSpace, name_, kVersion, name, 0, 0, kCellBytes, mode, {body}, nullptr, nullptr, nullptr});
}

void NativeClass::defineClosure(const char* name, Body body, int32_t mode) {
  defineMethod(name, runClosure, mode);
  closures[record_->lookupMethod(ZEMstring(name))->alternatives] = std::move(body);
}

Environment::Environment(int32_t kernelThreads, int32_t minimumWork)
    : caller_(ZEMstring(kUser), ZEMstring("secret")) {
  setenv("ORBEL_STORE_KEY_FILE", keys_.file("store.key").c_str(), 1);
  app_logMask.set(kLogWarning | kLogError | kLogFatal);
  for (const ZEMstring& user : {ZEMstring(kUser), defaultUserName()})
    addACLEntry(openACL_, user, 1, ZEMassoc());
  defineObjectClass();
  createKernelWorkers(kernelThreads, minimumWork);
  ZEMregisterEncodings();
}

Environment::~Environment() {
  requestShutdown();
  stopKernelWorkers(kGraceSeconds);
}

ZEMtype Environment::create(const NativeClass& objectClass, Arguments arguments) {
  const auto oid = createObject(objectClass.record(), openACL_, arguments.size(), ZEMarray::of(arguments),
                                nullptr, &caller_);
  return oid ? ZEMtype(*oid) : ZEMtype();
}

int32_t Environment::send(const ZEMtype& destination, const char* method, Arguments arguments) {
  return deliver(&caller_, destination, method, arguments, nullptr);
}

ZEMtype Environment::ask(const ZEMtype& destination, const char* method, Arguments arguments) {
  caller_.setOwnResult(ZEMtype());
  caller_.setResultPending();
  deliver(&caller_, destination, method, arguments, &caller_.threadOID());
  run();
  return caller_.getReplyResult();
}

void Environment::run() { ZEMmainLoop(kSlicesPerTurn); }

uint32_t counter(const char* name) {
  ZEMtype value;
  return ZEMprofileValue(value, name).toNumber<uint32_t>();
}

uint32_t liveThreads() { return counter("totalThreadsCreated") - counter("totalThreadsDeleted"); }

uint32_t liveObjects() { return counter("totalObjectsCreated") - counter("totalObjectsDeleted"); }

ZEMobjectInstance* instanceOf(const ZEMtype& oid) { return oid.asOID()->targetObject<ZEMobjectInstance>(); }

int32_t sendFrom(ZEMthread* thread, const ZEMtype& destination, const ZEMtype& method, Arguments arguments) {
  return thread->sendMessage(method, 0, ZEMset::of(arguments), destination, ZEMtype());
}

int32_t sendAndWait(ZEMthread* thread, const ZEMtype& destination, const ZEMtype& method,
                    Arguments arguments) {
  thread->setResultPending();
  const int32_t status =
      thread->sendMessage(method, 0, ZEMset::of(arguments), destination, thread->threadOID());
  thread->suspendUnlessAnswered();
  return status;
}

Body inSteps(std::initializer_list<std::function<void(ZEMthread*)>> steps) {
  return [steps = std::vector(steps)](ZEMthread* thread) {
    const uint32_t position = thread->callStack->programCounter++;
    if (position < steps.size()) {
      steps[position](thread);
    } else {
      thread->exitRoutine();
    }
    return 0;
  };
}

}  // namespace orbel::test
