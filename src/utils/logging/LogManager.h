#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "utils/logging/log.h"

class CircularBufferManager;
class IO_Processor;
class LocalDayCache;

/// An option that a command line may switch on ("+logmap"), switch off ("-logmap") or leave alone.
enum class LogOption : uint8_t { NotGiven = 0, On = 1, Off = 2 };

struct LogSubsystemSettings {
  const char* programName = nullptr;
  int32_t processId = 0;
  uint32_t ringLines = 0;
  uint32_t textFlags = 0;
  LogOption threadMode = LogOption::NotGiven;
  LogOption mappedRing = LogOption::NotGiven;
};

/// The settings of this process, written during start-up only.
extern LogSubsystemSettings logSubsystemSettings;

inline constexpr char kLogRingMagic[] = "LOGCBFR";

/// The slot size of a log file, which holds the longest message.
inline constexpr uint32_t kLogFileSlotSize = LogMessageRecord::kTextSize;

/// One log destination: a descriptor fed from a ring of slots. A line is written either at once by the
/// thread that logs it (direct mode) or by the manager's own writer thread.
class LogManager {
 public:
  /// Without a node the writer's statistics are private. Without a buffer the ring has its own memory; a
  /// buffer must outlive the manager. The ring must hold a slot, or every record is dropped.
  LogManager(SharedMemoryVariableNode* statistics, int descriptor, LogOption threadMode,
             std::string_view owner, uint32_t textFlags, uint32_t slotSize, void* buffer,
             uint64_t bufferSize);
  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  /// Writes what is queued. Closes the descriptor only if openLogFile opened it.
  virtual ~LogManager();

  /// Starts logging in a program: names it, takes the log options out of its arguments, and makes the
  /// "LOG" node. With a mask variable, that becomes the mask of the program and of "app". Returns 0.
  static int initializeLogSubsystem(int* outCount, char** outVector, int count, char** vector,
                                    const char* programName, LogMask* mask, uint32_t ringLines,
                                    uint32_t textFlags);

  /// Acts on +logmask, +logmap, +logthread and their "-" forms, and copies the other words and a null
  /// pointer to `outVector`, which may be `vector` itself or null. Returns 0.
  static int processCommandLine(LogSubsystemSettings& settings, int count, char** vector, int* outCount,
                                char** outVector);

  /// Adds `mask` and the forced masks to the variable, which must live on, and files it under the name
  /// (null: the variable's). Returns the position from 1, or 0 when the table is full.
  static uint32_t registerComponent(const char* name, LogMask* variable, uint32_t mask);

  /// Opens a stamped ".log" file, with its ring in a ".logaux" file if `mappedRing` is On. A `ringSize`
  /// of 0 takes the settings' ring lines; the last `reserve` bytes stay out of the ring. Returns null
  /// after a message.
  static std::unique_ptr<LogManager> openLogFile(SharedMemoryVariableNode* statistics, const char* name,
                                                 uint32_t stampFlags, uint32_t textFlags,
                                                 LogOption mappedRing, LogOption threadMode,
                                                 uint64_t ringSize, uint64_t reserve, const char* directory);

  /// Opens a log file in LOGDIR by the settings, for the life of the process; a null name is the
  /// program's. The first one becomes `defaultLogManager`. Returns null after a message.
  static LogManager* openDefaultLog(const char* name, uint32_t stampFlags,
                                    SharedMemoryVariableNode* statistics);

  /// A free slot of the ring, waiting for one if need be. Null once the log is closed.
  AllocationRecord* takeSlot();

  /// Queues a filled slot and returns its used length. A null slot, here and in writeBytes, is ignored.
  uint64_t writeRecord(AllocationRecord* slot);

  /// Copies bytes into a slot, cut to its length, and queues it. Returns the length copied.
  uint64_t writeBytes(AllocationRecord* slot, const void* bytes, uint64_t length);

  /// Writes what is queued and closes the descriptor. Later records are dropped. Returns 0.
  int closeLog();

  /// Writes the first `length` bytes of a slot's payload in the calling thread, and counts them as one
  /// record. Returns the bytes written; the slot stays the caller's.
  size_t writeDirectly(AllocationRecord* slot, size_t length);

  /// Stores the length of a slot's payload. Returns the slot for writeRecord, or releases one that is
  /// already written and returns null.
  AllocationRecord* finishSlot(AllocationRecord* slot, size_t length, bool written);

  /// The writer's process callback.
  static int writeToDescriptor(AllocationRecord* slot, IO_Processor* writer);

  uint32_t textFlags() const { return textFlags_; }
  void setTextFlags(uint32_t flags) { textFlags_ = flags; }

  bool isDirect() const;
  CircularBufferManager& ring() const { return *ring_; }
  IO_Processor& writer() const { return *writer_; }
  LocalDayCache& dayCache() const { return *dayCache_; }

  /// Empty for the standard streams.
  const std::string& fileName() const { return fileName_; }

  /// Empty, or "out of disk space" after a short direct write.
  const char* errorText() const { return shortWrite_ ? "out of disk space" : ""; }

  /// Records a short write, and returns whether it is the first.
  bool noteShortWrite() { return !shortWrite_.exchange(true); }

 private:
  std::unique_ptr<CircularBufferManager> ring_;
  std::unique_ptr<IO_Processor> writer_;
  std::unique_ptr<LocalDayCache> dayCache_;
  std::string fileName_;
  std::atomic<uint32_t> textFlags_;
  std::atomic<bool> shortWrite_ = false;
  std::atomic<bool> closed_ = false;
  bool ownsDescriptor_ = false;
};

/// A manager with the program as its owner and slots of kLogFileSlotSize.
std::unique_ptr<LogManager> createLogManager(SharedMemoryVariableNode* statistics, int descriptor,
                                             uint32_t textFlags, LogOption threadMode, void* buffer,
                                             uint64_t bufferSize);

/// Adds the flag name for +logmask and -logmask, and labels its level (null: with the name). Returns the
/// alias's index, -1 if the name has another mask, or -2 if the table is full.
int define_commandline_flag(const char* name, uint32_t mask, const char* label);
