#include "apps/vaultd/ObjectDatabase.h"

#include <lmdb.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "types/system/debug_flags.h"
#include "utils/base/byte_cursor.h"
#include "utils/logging/log.h"

namespace orbel {

/// How one kind of transaction begins, and the words for the steps that can fail.
struct ObjectDatabase::Operation {
  unsigned transactionFlags = 0;
  unsigned databaseFlags = 0;
  const char* notBegun = "Could not create transaction,";
  bool logsCodeIfNotBegun = false;
  const char* notOpened;
  const char* notDone;
  const char* notCommitted = "Could not commit transaction,";
};

/// An LMDB result and, unless that is success, what to say of it.
struct ObjectDatabase::Outcome {
  int code;
  std::string message;
};

namespace {

constexpr mdb_mode_t kFileMode = 0666;

/// What a transaction writes besides its data: the pages of the tree and the meta page.
constexpr uint64_t kWriteMarginPages = 16;

constexpr char kCutFile[] = "the file is shorter than its last page,";

constexpr char kDamagedFile[] = "the file's first pages do not describe a database,";

/// The pages at the start of the file through which LMDB learns where the data end.
constexpr uint64_t kMetaPages = 2;

/// Where a meta page holds what LMDB trusts without a check: its mark, the roots of its two trees and its
/// last page. The file is in the machine's own byte order, with 64-bit page numbers.
struct MetaLayout {
  static constexpr size_t kMagic = 16;
  static constexpr size_t kRoots[] = {80, 128};
  static constexpr size_t kLastPage = 136;
  static constexpr size_t kEnd = 144;
};
constexpr uint32_t kMetaMagic = 0xBEEFC0DE;
/// The root of an empty tree.
constexpr uint64_t kNoPage = ~uint64_t{0};
/// The first page that can hold a tree, after the meta pages.
constexpr uint64_t kFirstDataPage = kMetaPages;
static_assert(sizeof(size_t) == sizeof(uint64_t), "the meta layout is that of a 64-bit machine");

template <typename Number>
Number numberAt(const std::array<char, MetaLayout::kEnd>& page, size_t offset) {
  Number number;
  std::memcpy(&number, page.data() + offset, sizeof number);
  return number;
}

/// Null when both meta pages, read from the file itself, name trees within the file's `size`; else why not.
const char* metaFault(int descriptor, uint64_t pageSize, uint64_t size) {
  if (pageSize == 0 || size < kMetaPages * pageSize) return kCutFile;
  for (uint64_t meta = 0; meta < kMetaPages; ++meta) {
    std::array<char, MetaLayout::kEnd> page{};
    if (pread(descriptor, page.data(), page.size(), static_cast<off_t>(meta * pageSize)) !=
        static_cast<ssize_t>(page.size())) {
      return kCutFile;
    }
    if (numberAt<uint32_t>(page, MetaLayout::kMagic) != kMetaMagic) return kDamagedFile;
    const uint64_t pages = size / pageSize;
    if (numberAt<uint64_t>(page, MetaLayout::kLastPage) >= pages) return kCutFile;
    // A meta page that LMDB undid after a failed write keeps the new roots beside the old last page, so a
    // root is held to the file rather than to that page.
    for (const size_t offset : MetaLayout::kRoots) {
      const auto root = numberAt<uint64_t>(page, offset);
      if (root == kNoPage) continue;
      if (root < kFirstDataPage) return kDamagedFile;
      if (root >= pages) return kCutFile;
    }
  }
  return nullptr;
}

/// The leading word of an object that lasts only until the next listing.
constexpr uint32_t kTemporaryObject = 2;

MDB_val valueOf(const ZEMstring& string) { return {string.length(), const_cast<char*>(string.data())}; }

std::string_view bytesOf(const MDB_val& value) {
  return {static_cast<const char*>(value.mv_data), value.mv_size};
}

/// 0 for data too short to have one.
uint32_t leadingWordOf(const MDB_val& data) { return ByteCursor(bytesOf(data)).u32(); }

void logFailure(std::string_view message, int code) {
  ORBEL_LOG(appErr, kLogError, message, " errMess=\"", mdb_strerror(code), "\"");
}

struct Listing {
  /// Gives MDB_SUCCESS at the end of the data.
  int walk(MDB_txn* transaction, MDB_dbi database) {
    MDB_cursor* opened = nullptr;
    if (const int code = mdb_cursor_open(transaction, database, &opened)) return code;
    const std::unique_ptr<MDB_cursor, decltype(&mdb_cursor_close)> cursor(opened, mdb_cursor_close);
    for (MDB_cursor_op step = MDB_FIRST;; step = MDB_NEXT) {
      MDB_val key{};
      MDB_val data{};
      if (const int code = mdb_cursor_get(opened, &key, &data, step)) {
        return code == MDB_NOTFOUND ? MDB_SUCCESS : code;
      }
      if (const uint32_t word = leadingWordOf(data); word != kTemporaryObject) {
        addRow(bytesOf(key), word);
      } else if (const int code = mdb_cursor_del(opened, 0)) {
        return code;
      } else {
        ++deleted;
      }
    }
  }

  void addRow(std::string_view name, uint32_t leadingWord) {
    ORBEL_LOG(appErr, kLogTrace, "got key count=", MDB_SUCCESS, " len=", name.size(), " data=\"", name, "\"");
    rows.append(ZEMarray::of({ZEMstring(name, ZEMstringKind::Binary), leadingWord}));
  }

  void logTotals() const {
    ORBEL_LOG(appOut, kLogInfo, "listObjects detects ", rows.size(), " active objects in database");
    if (deleted != 0) ORBEL_LOG(appOut, kLogInfo, "Deleted ", deleted, " temporary objects");
  }

  ZEMarray rows;
  size_t deleted = 0;
};

}  // namespace

void ObjectDatabase::Close::operator()(MDB_env* environment) const { mdb_env_close(environment); }

std::optional<ObjectDatabase> ObjectDatabase::open(const std::string& file) {
  ObjectDatabase database(file);
  if (!database.openEnvironment()) return std::nullopt;
  return database;
}

bool ObjectDatabase::openEnvironment() {
  environment_.reset();
  MDB_env* created = nullptr;
  if (const int code = mdb_env_create(&created)) {
    ORBEL_LOG(appErr, kLogError, "Could not create LMDB environment, rc=", code);
    return false;
  }
  environment_.reset(created);
  const int code = mdb_env_open(created, file_.c_str(), MDB_NOSUBDIR, kFileMode);
  // LMDB has just read both meta pages from the file, so the map holds them.
  MDB_stat status{};
  const bool measured = code == MDB_SUCCESS && mdb_env_stat(created, &status) == MDB_SUCCESS;
  pageSize_ = status.ms_psize;
  if (code != MDB_SUCCESS) {
    logFailure("Could not open LMDB environment, rc=" + std::to_string(code) + " filename=\"" + file_ + '"',
               code);
  } else if (const char* fault = measured ? fileFault() : kCutFile; fault == nullptr) {
    return true;
  } else {
    ORBEL_LOG(appErr, kLogError, "Could not open LMDB environment: ", fault, " filename=\"", file_, '"');
  }
  environment_.reset();
  return false;
}

const char* ObjectDatabase::fileFault() const {
  mdb_filehandle_t descriptor = -1;
  struct stat file {};
  if (mdb_env_get_fd(environment_.get(), &descriptor) || fstat(descriptor, &file) != 0) return kCutFile;
  return metaFault(descriptor, pageSize_, static_cast<uint64_t>(file.st_size));
}

bool ObjectDatabase::hasFailedForGood() const {
  MDB_txn* probe = nullptr;
  if (fileFault()) return false;
  const int code = mdb_txn_begin(environment_.get(), nullptr, MDB_RDONLY, &probe);
  if (code == MDB_SUCCESS) mdb_txn_abort(probe);
  return code == MDB_PANIC;
}

bool ObjectDatabase::growMapAfter(int failure) {
  if (failure != MDB_MAP_FULL && failure != MDB_MAP_RESIZED) return false;
  MDB_envinfo information{};
  mdb_env_info(environment_.get(), &information);
  if (mdb_env_set_mapsize(environment_.get(), 2 * information.me_mapsize) == MDB_SUCCESS) return true;
  // LMDB gives up the old map before it asks for the new one, and is left with neither.
  openEnvironment();
  return false;
}

template <typename Work>
ObjectDatabase::Outcome ObjectDatabase::attempt(const Operation& operation, Work& work) {
  MDB_txn* begun = nullptr;
  if (const char* fault = environment_ ? fileFault() : nullptr) return {MDB_CORRUPTED, fault};
  if (const int code = environment_
                           ? mdb_txn_begin(environment_.get(), nullptr, operation.transactionFlags, &begun)
                           : EBADF) {
    return {code, operation.notBegun + (operation.logsCodeIfNotBegun ? " rc=" + std::to_string(code) : "")};
  }
  std::unique_ptr<MDB_txn, decltype(&mdb_txn_abort)> transaction(begun, mdb_txn_abort);
  MDB_dbi database = 0;
  if (const int code = mdb_dbi_open(begun, nullptr, operation.databaseFlags, &database)) {
    return {code, operation.notOpened};
  }
  if (const int code = work(begun, database)) return {code, operation.notDone};
  if (const int code = mdb_txn_commit(transaction.release())) return {code, operation.notCommitted};
  return {MDB_SUCCESS, {}};
}

template <typename Work>
bool ObjectDatabase::transact(const Operation& operation, Work work, uint64_t written) {
  Outcome outcome = attempt(operation, work);
  while (growMapAfter(outcome.code)) outcome = attempt(operation, work);
  if (outcome.code == MDB_SUCCESS) return true;
  logFailure(outcome.message, causeOf(outcome.code, written));
  if (environment_ && hasFailedForGood()) {
    ORBEL_LOG(appErr, kLogError, "the database failed for good; opening it again, filename=\"", file_, '"');
    openEnvironment();
  }
  return false;
}

int ObjectDatabase::causeOf(int failure, uint64_t written) const {
  struct statvfs system {};
  struct stat file {};
  rlimit limit{};
  if (failure != EIO || statvfs(file_.c_str(), &system) != 0 || stat(file_.c_str(), &file) != 0)
    return failure;
  const uint64_t needed = written + kWriteMarginPages * uint64_t{system.f_frsize};
  if (uint64_t{system.f_bavail} * system.f_frsize < needed) return ENOSPC;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(file.st_size) + needed > limit.rlim_cur) {
    return EFBIG;
  }
  return failure;
}

int32_t ObjectDatabase::save_object(const ZEMstring& name, const ZEMstring& data) {
  static constexpr Operation kSave{.databaseFlags = MDB_CREATE,
                                   .logsCodeIfNotBegun = true,
                                   .notOpened = "database cannot be opened for save_object,",
                                   .notDone = "Could not put object,"};
  const auto put = [&](MDB_txn* transaction, MDB_dbi database) {
    ORBEL_LOG(appErr, kLogTrace, "save keyLen=", name.length(), " blobLen=", data.length(), " key=\"",
              name.view(), "\"");
    MDB_val key = valueOf(name);
    MDB_val value = valueOf(data);
    return mdb_put(transaction, database, &key, &value, 0);
  };
  return transact(kSave, put, name.length() + data.length()) ? 0 : -1;
}

std::optional<ZEMstring> ObjectDatabase::read_object(const ZEMstring& name) {
  static constexpr Operation kRead{.transactionFlags = MDB_RDONLY,
                                   .notOpened = "database does not exist to read_object,",
                                   .notDone = "Could not get object,"};
  std::optional<ZEMstring> data;
  const auto get = [&](MDB_txn* transaction, MDB_dbi database) {
    ORBEL_LOG(appErr, kLogTrace, "read key len=", name.length(), " key=\"", name.view(), "\"");
    ORBEL_LOG(appErr, kLogTrace, "request keyData=\"", name.view(), "\"");
    MDB_val key = valueOf(name);
    MDB_val value{};
    const int code = mdb_get(transaction, database, &key, &value);
    if (code == MDB_SUCCESS) {
      data.emplace(bytesOf(value).substr(std::min(value.mv_size, kLeadingWordBytes)), ZEMstringKind::Binary);
    }
    return code;
  };
  return transact(kRead, get) ? data : std::nullopt;
}

int32_t ObjectDatabase::remove_object(const ZEMstring& name) {
  static constexpr Operation kRemove{.notOpened = "database does not exist to remove_object,",
                                     .notDone = "Could not delete object,"};
  const auto remove = [&](MDB_txn* transaction, MDB_dbi database) {
    MDB_val key = valueOf(name);
    return mdb_del(transaction, database, &key, nullptr);
  };
  return transact(kRemove, remove) ? 0 : -1;
}

ZEMarray ObjectDatabase::list_objects() {
  static constexpr Operation kList{.notBegun = "Could not create transaction",
                                   .notOpened = "database does not exist to list objects",
                                   .notDone = "Could not walk the objects,",
                                   .notCommitted = "Could not commit transaction"};
  Listing listing;
  // After a failure, the rows gathered so far are still the answer.
  transact(kList, [&](MDB_txn* transaction, MDB_dbi database) {
    listing = {};
    return listing.walk(transaction, database);
  });
  if (ZEMdebugging(ZEM_DEBUG_LOG3)) listing.logTotals();
  return listing.rows;
}

}  // namespace orbel
