// One scenario of the scheduler in an environment of its own, which a process can have only once:
//
//   scheduler_bench SCENARIO KERNEL_THREADS IDLE_OBJECTS
//
// It prints the scenario's figure in seconds.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>
#include <vector>

#include "support/environment.h"
#include "types/values/ZEMfunctions.h"
#include "zem/threads/time_events.h"

namespace {

using namespace orbel::test;

constexpr int kRepetitions = 5;
constexpr uint32_t kSends = 200000;
constexpr uint32_t kManyObjects = 64;
constexpr uint32_t kSlicesPerObject = 100;
constexpr uint32_t kCallDepth = 12;
constexpr uint32_t kStepsPerSlice = 20000;

int echo(ZEMthread* thread) { return thread->returnReply(argument(thread, 0)); }

/// Awaits "echo" of argument 0, argument 1 times, the way a compiled loop would.
int ping(ZEMthread* thread) {
  static const ZEMtype method = "echo";
  static const uint32_t hash = ZEMhash(method.asString());
  const uint32_t sent = thread->callStack->programCounter++;
  if (sent == argument(thread, 1).toNumber<uint32_t>()) return thread->returnReply(thread->getReplyResult());
  thread->setResultPending();
  thread->sendMessage(method, hash, ZEMset::of({sent}), argument(thread, 0), thread->getReplyOID());
  thread->suspendUnlessAnswered();
  return 0;
}

int compute(ZEMthread* thread) {
  auto state = variable(thread, 0).toNumber<uint64_t>();
  for (uint32_t step = 0; step < kStepsPerSlice; ++step)
    state = (state ^ state >> 7) * 6364136223846793005U + 1;
  variable(thread, 0) = state;
  if (++thread->callStack->programCounter == kSlicesPerObject) thread->exitRoutine();
  return 0;
}

/// Computes nothing but calls, two slices for each.
int recurse(ZEMthread* thread) {
  static const ZEMtype method = "recurse";
  const auto depth = argument(thread, 0).toNumber<uint32_t>();
  if (depth == kCallDepth || ++thread->callStack->programCounter > 2) return thread->returnReply(depth);
  return thread->callMethodWithSetArgument(method, 0, ZEMset::of({depth + 1}));
}

/// The shortest time of the main loop over the work that `prepare` gives it.
template <typename Prepare>
double bestRun(Environment& environment, Prepare prepare) {
  auto best = std::chrono::duration<double>::max();
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    environment.run();
    best = std::min<std::chrono::duration<double>>(best, std::chrono::steady_clock::now() - start);
  }
  return best.count();
}

double timePerSend(Environment& environment, const NativeClass& actor, uint32_t pairs) {
  const auto startPairs = [&] {
    for (uint32_t pair = 0; pair < pairs; ++pair) {
      environment.send(environment.create(actor), "ping", {environment.create(actor), kSends / pairs});
    }
  };
  return bestRun(environment, startPairs) / kSends;
}

double timeToCompute(Environment& environment, const NativeClass& actor, const char* method) {
  return bestRun(environment, [&] {
    for (uint32_t i = 0; i < kManyObjects; ++i) environment.send(environment.create(actor), method);
  });
}

double processorTimeOfAnIdleSecond(Environment& environment) {
  postTimeEvent(new ZEMevent(std::time(nullptr) + 1, [](ZEMevent*, void*) { return false; }));
  const std::clock_t start = std::clock();
  environment.run();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: scheduler_bench send|pairs|compute|recurse|idle KERNEL_THREADS IDLE_OBJECTS\n";
    return EXIT_FAILURE;
  }
  const std::string_view scenario = argv[1];
  Environment environment(std::atoi(argv[2]));
  const NativeClass actor = NativeClass("Actor")
                                .method("echo", echo)
                                .method("ping", ping)
                                .method("compute", compute)
                                .method("recurse", recurse);
  std::vector<ZEMtype> idleObjects(std::atoi(argv[3]));
  for (ZEMtype& object : idleObjects) object = environment.create(actor);

  if (scenario == "send") std::cout << timePerSend(environment, actor, 1);
  if (scenario == "pairs") std::cout << timePerSend(environment, actor, kManyObjects);
  if (scenario == "compute" || scenario == "recurse") std::cout << timeToCompute(environment, actor, argv[1]);
  if (scenario == "idle") std::cout << processorTimeOfAnIdleSecond(environment);
  std::cout << '\n';
  return EXIT_SUCCESS;
}
