#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMstring.h"

struct MDB_env;

namespace orbel {

/// Byte strings by name, in one LMDB file that grows as needed. Each operation is one transaction, which is
/// on the disk before the operation returns. Failures are logged, and leave the database usable: after one
/// that LMDB takes for the end of the environment, such as a failed write, the file is opened again.
class ObjectDatabase {
 public:
  /// Stored data begin with a big-endian word of the client's choice.
  static constexpr size_t kLeadingWordBytes = sizeof(uint32_t);

  /// Creates the file if need be.
  static std::optional<ObjectDatabase> open(const std::string& file);

  /// Replaces what the name held: 0 or -1.
  [[nodiscard]] int32_t save_object(const ZEMstring& name, const ZEMstring& data);

  /// The data without their leading word.
  std::optional<ZEMstring> read_object(const ZEMstring& name);

  /// 0, or -1, also for a name that is not there.
  [[nodiscard]] int32_t remove_object(const ZEMstring& name);

  /// Deletes the temporary objects, and gives a row [name, leading word] for each other one, in key order.
  ZEMarray list_objects();

  /// False once the file could not be opened again, after which every operation fails.
  bool isOpen() const { return environment_ != nullptr; }

 private:
  struct Close {
    void operator()(MDB_env* environment) const;
  };
  struct Operation;
  struct Outcome;

  explicit ObjectDatabase(const std::string& file) : file_(file) {}

  bool openEnvironment();

  /// LMDB reads the file through a map, in which a page beyond the end of a file that was cut short would
  /// end the process, and it stops the process on a meta page that names no tree, as one cut and grown
  /// again with zeros does. So at the opening and before each operation begins, the meta pages are read
  /// from the file and must name trees within it, and the file must reach their last page. Null when it
  /// does, else what is wrong.
  const char* fileFault() const;

  /// Whether LMDB refuses every transaction from now on, as it does after a write that failed.
  bool hasFailedForGood() const;

  /// Commits `work(transaction, database)`, which runs again whenever the map had to grow. `written` is
  /// about what the work adds to the file.
  template <typename Work>
  bool transact(const Operation& operation, Work work, uint64_t written = 0);

  /// The failure as the system would name it. LMDB reports a short write as an I/O error, which is how a
  /// full file system or a limit of the file's size shows.
  int causeOf(int failure, uint64_t written) const;

  template <typename Work>
  Outcome attempt(const Operation& operation, Work& work);

  /// Whether the failure was one of a map too small, which is now larger.
  bool growMapAfter(int failure);

  std::string file_;
  /// Read from the file once it has opened whole.
  uint64_t pageSize_ = 0;
  std::unique_ptr<MDB_env, Close> environment_;
};

}  // namespace orbel
