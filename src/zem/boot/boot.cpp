#include "zem/boot/boot.h"

#include <sys/stat.h>

#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "types/encoding/ZEMencode.h"
#include "types/operators/bad_type.h"
#include "types/system/ZEMnlmCatalog.h"
#include "types/system/debug_flags.h"
#include "types/system/lock_regions.h"
#include "types/system/module_comments.h"
#include "types/values/ZEMnlm.h"
#include "types/values/ZEMprofileRecord.h"
#include "types/values/printing.h"
#include "utils/base/SharedMemorySegment.h"
#include "utils/base/file_names.h"
#include "utils/logging/LogManager.h"
#include "zem/boot/boot_options.h"
#include "zem/boot/module_list.h"
#include "zem/boot/module_loader.h"
#include "zem/objects/acl.h"
#include "zem/objects/creation.h"
#include "zem/objects/object_names.h"
#include "zem/objects/standard_object.h"
#include "zem/objects/users.h"
#include "zem/threads/kernel_workers.h"
#include "zem/threads/main_loop.h"
#include "zem/threads/thread_names.h"

namespace {

using CommandLine = std::span<const char* const>;

constexpr int32_t kOnlyInformed = 1;
constexpr uint64_t kSegmentSize = 64 << 10;
constexpr uint64_t kSegmentSizeWithLog = 16 << 20;
constexpr uint32_t kLogRingLines = 128;
constexpr uint32_t kSlicesPerTurn = 20000;
constexpr char kFirstClass[] = "ObjectCreator";
constexpr char kSecondClass[] = "CreateObjects";

void printUsage(const char* programName) {
  const ZEMnlm usage(
      "usage: $1 [--cpus n] [--multi n] [--noACL] [{{-|+}d levelName} ...] [{--smv | --enable-log}] "
      "[{--label adminLabel}] [rcFile=orbel.zrc]",
      {programName}, "usage");
  std::cerr << ZEMtype(usage) << '\n';
}

ZEMtype buildValue(std::string_view name) {
  ZEMtype value;
  return ZEMprofileValue(value, name);
}

bool checkRcFile(const char* rcFile) {
  struct stat attributes {};
  if (std::string_view(rcFile) == "-" || lstat(rcFile, &attributes) == 0) return true;
  std::cerr << "Specified rc file is not a file: " << rcFile << '\n';
  return false;
}

void openLog(CommandLine commandLine) {
  // The log options are taken out of this copy; the words themselves are only read.
  std::vector<char*> words;
  for (const char* word : commandLine) words.push_back(const_cast<char*>(word));
  int count = static_cast<int>(words.size());
  words.push_back(nullptr);
  LogManager::initializeLogSubsystem(&count, words.data(), count, words.data(), nullptr, nullptr,
                                     kLogRingLines, kLogShowAll);
  LogManager::openDefaultLog("orbel", kStampAll, nullptr);
  ORBEL_LOG(appFile, kLogInfo, commandLine[0], " begins execution");
}

void startMonitoring(CommandLine commandLine, const orbel::BootOptions& options) {
  if (options.sharedSegment) {
    uint64_t size = options.log ? kSegmentSizeWithLog : kSegmentSize;
    sharedVariableRoot.createSegment(commandLine[0], &size);
  }
  if (options.log) openLog(commandLine);
  stopReason.setText("unexpected termination");
}

void startRuntime(const orbel::BootOptions& options) {
  initThreadNames();
  initObjectNames();
  registerThreadClass();
  defineObjectClass();
  ZEMinitMutexRegions();
  createKernelWorkers(options.kernelThreads, options.minimumWork);
  ZEMregisterEncodings();
}

void loadModules() {
  for (const initFP* registration = moduleList; *registration; ++registration) (*registration)();
  for (const char** file = moduleFiles; *file; ++file) ldLoad(*file);
  if (ZEMdebugging(ZEM_DEBUG_LOG1)) ZEMprintModuleComments();
}

/// The creator of the two boot objects, whose methods anyone may invoke.
class BootUser {
 public:
  BootUser() {
    setupBootUser(name_, password_);
    for (const ZEMstring& user : {bootUserName(), defaultUserName()}) addACLEntry(acl_, user, 1, ZEMassoc());
  }

  std::unique_ptr<ZEMoid> create(const char* className, uint32_t argc, const ZEMarray& argv) const {
    auto oid = createObjectOfClass(argc, argv, acl_, ZEMstring(className), name_, password_);
    if (!oid) std::cerr << "Failed to create " << className << '\n';
    return oid;
  }

 private:
  ZEMstring name_;
  ZEMstring password_;
  ZEMassoc acl_;
};

bool runFirstObject(const BootUser& user) {
  // Its one argument is nil.
  const std::unique_ptr<ZEMoid> oid = user.create(kFirstClass, 1, ZEMarray());
  if (!oid) return false;
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) std::cerr << "Run creator for " << kFirstClass << '\n';
  ZEMmainLoop(kSlicesPerTurn);
  // The second object runs once the caller's main loop does, not on a worker that the first one's slices
  // would have called for.
  orbel::forgetSliceLengths();
  return true;
}

bool createSecondObject(const BootUser& user, const char* rcFile, const ZEMassoc& arguments) {
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) {
    std::cerr << "Boot system using " << kSecondClass << " with rcFile " << rcFile << '\n';
  }
  return user.create(kSecondClass, 2, ZEMarray::of({rcFile, arguments})) != nullptr;
}

}  // namespace

void printVersionBanner(int32_t kernelThreads) {
  std::cerr << "Orbel Version " << buildValue("orbel_major_version") << '.'
            << buildValue("orbel_minor_version") << '-' << buildValue("orbel_release_version") << " for "
            << buildValue("orbel_os") << " on " << buildValue("orbel_cpu") << '\n';
  if (kernelThreads != 1) std::cerr << "kernel threads=" << kernelThreads << '\n';
  std::cerr.flush();
}

int32_t ZEMbootSystem(const char* rcFile, int32_t argc, const char* const* argv) {
  static constexpr const char* kNameless[] = {"orbel"};
  const CommandLine commandLine = argc > 0 ? CommandLine(argv, static_cast<size_t>(argc)) : kNameless;
  const std::string_view request = commandLine.size() > 1 ? commandLine[1] : "";

  ZEMinitDebugInfo();
  ZEMsetMessageDefaults("orbelZEM", nullptr);
  if (request == "--help") {
    printUsage(commandLine[0]);
    return kOnlyInformed;
  }
  const int32_t processors = orbel::countProcessors(commandLine[0]);
  if (request == "--version") {
    printVersionBanner(processors);
    return kOnlyInformed;
  }
  if (!checkRcFile(rcFile)) return -1;

  runtimeInitialized = 1;
  const orbel::BootOptions options = orbel::readBootOptions(commandLine.subspan(1), processors);
  if (!options.failure.empty()) {
    std::cerr << commandLine[0] << ": " << options.failure << '\n';
    return -1;
  }
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) printVersionBanner(options.kernelThreads);
  startMonitoring(commandLine, options);
  const BootUser user;
  startRuntime(options);
  loadModules();
  return runFirstObject(user) && createSecondObject(user, rcFile, options.arguments) ? 0 : -1;
}
