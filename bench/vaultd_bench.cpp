// Requests to a real vaultd, for which the benchmark plays the environment, taking turns with bare LMDB
// commits and bare TCP round trips. The databases lie in the working directory. The environment's end of the
// connection has the system's default buffer sizes.

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "default_sockets.h"
#include "types/values/ZEMarray.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/envelope.h"
#include "zem/net/schemes.h"

namespace {

constexpr size_t kObjectBytes = 1024;
constexpr size_t kLargeObjectBytes = 64 << 20;
constexpr char kObjectName[] = "object";
/// What vaultd keeps of an object's first bytes, and does not hand back.
constexpr size_t kLeadingWordBytes = 4;

using orbel::bench::require;

class Vault {
 public:
  Vault() {
    ZEMregisterEncodings();
    ZEMregisterSocketSchemes();
    const orbel::bench::DefaultListener listener;
    const std::string address = listener.url();
    const char* const words[] = {VAULTD_PATH, address.c_str(), nullptr};
    require(posix_spawn(&pid_, words[0], nullptr, nullptr, const_cast<char* const*>(words), environ) == 0);
    connection_ = std::make_unique<ZEMconnection>(oid_, listener.accept(), ZEMtype());
    require(connection_->establishConnection() == 0);
    receive();
    // The answer to the registration draws the announcement.
    call("reply", {});
  }

  ~Vault() {
    call("stopService", {});
    waitpid(pid_, nullptr, 0);
  }

  ZEMtype call(const char* method, const ZEMarray& arguments) {
    const orbel::Envelope request{connection_->remoteOID, method, arguments, oid_, context_, user_};
    require(connection_->sendMessage(request.toMessage()) == 0);
    return receive();
  }

  /// Objects of `bytes` bytes.
  void save(size_t bytes) {
    require(call("saveObject", ZEMarray::of({kObjectName, std::string(bytes, 'x')}))[0].toNumber<int32_t>() ==
            0);
  }
  void restore(size_t bytes) {
    const ZEMtype object = call("restoreObject", name_)[0];
    require(object.isString() && object.asString().length() + kLeadingWordBytes == bytes);
  }

 private:
  ZEMtype receive() {
    ZEMtype message;
    require(connection_->receiveMessage(message) == 0);
    return orbel::Envelope::fromMessage(message)->arguments;
  }

  const ZEMoid oid_{ZEMoidWords{1, 2, 3, 4, 5, 6}, ZEMassoc()};
  const ZEMassoc context_;
  const ZEMstring user_{""};
  const ZEMarray name_ = ZEMarray::of({kObjectName});
  pid_t pid_ = 0;
  std::unique_ptr<ZEMconnection> connection_;
};

/// Bare commits of an object of kObjectBytes into a database of its own, synced as vaultd's are.
class BareDatabase {
 public:
  BareDatabase() {
    require(mdb_env_create(&environment_) == 0 &&
            mdb_env_open(environment_, "bare.zdb", MDB_NOSUBDIR, 0600) == 0);
  }
  BareDatabase(const BareDatabase&) = delete;
  BareDatabase& operator=(const BareDatabase&) = delete;
  ~BareDatabase() { mdb_env_close(environment_); }

  void commit() {
    MDB_txn* transaction = nullptr;
    MDB_dbi database = 0;
    MDB_val key{name_.size(), name_.data()};
    MDB_val value{bytes_.size(), bytes_.data()};
    require(mdb_txn_begin(environment_, nullptr, 0, &transaction) == 0 &&
            mdb_dbi_open(transaction, nullptr, 0, &database) == 0 &&
            mdb_put(transaction, database, &key, &value, 0) == 0 && mdb_txn_commit(transaction) == 0);
  }

 private:
  MDB_env* environment_ = nullptr;
  std::string name_ = kObjectName;
  std::string bytes_ = std::string(kObjectBytes, 'x');
};

/// Plain bytes sent over loopback TCP to a thread that returns them.
class BareEcho {
 public:
  static constexpr size_t kBytes = 200;

  BareEcho() : client_(listener_.connect()), server_([socket = listener_.accept()] { echo(*socket); }) {}
  ~BareEcho() { shutdown(client_->descriptorNumber, SHUT_WR); }

  void roundTrip() {
    require(send(client_->descriptorNumber, bytes_, kBytes, 0) == static_cast<ssize_t>(kBytes) &&
            recv(client_->descriptorNumber, bytes_, kBytes, MSG_WAITALL) == static_cast<ssize_t>(kBytes));
  }

 private:
  static void echo(ZEMioDescriptor& socket) {
    char bytes[kBytes];
    while (recv(socket.descriptorNumber, bytes, kBytes, MSG_WAITALL) == static_cast<ssize_t>(kBytes)) {
      require(send(socket.descriptorNumber, bytes, kBytes, 0) == static_cast<ssize_t>(kBytes));
    }
  }

  const orbel::bench::DefaultListener listener_;
  const std::unique_ptr<ZEMioDescriptor> client_;
  char bytes_[kBytes] = {};
  const std::jthread server_;
};

/// The wall-clock seconds of each run of several pieces of work that take turns, so that each sees the
/// machine (its disk's sync latency above all) at the same moments as the others; each piece's median goes
/// to a counter of its name.
class TakingTurns {
 public:
  template <typename Work>
  void time(const char* name, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    samples_[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }

  void report(benchmark::State& state) {
    for (auto& [name, seconds] : samples_) {
      const auto middle = seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2);
      std::nth_element(seconds.begin(), middle, seconds.end());
      state.counters[name] = *middle;
    }
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};

/// Saves and restores of a small object beside what they cost at the least: a synced commit and a round trip.
void smallObject(benchmark::State& state) {
  Vault vault;
  BareDatabase bare;
  BareEcho echo;
  TakingTurns turns;
  for (auto _ : state) {
    turns.time("save", [&] { vault.save(kObjectBytes); });
    turns.time("bareCommit", [&] { bare.commit(); });
    turns.time("bareRoundTrip", [&] { echo.roundTrip(); });
    turns.time("restore", [&] { vault.restore(kObjectBytes); });
  }
  turns.report(state);
}
BENCHMARK(smallObject)->UseRealTime();

void largeObject(benchmark::State& state) {
  Vault vault;
  TakingTurns turns;
  for (auto _ : state) {
    turns.time("save", [&] { vault.save(kLargeObjectBytes); });
    turns.time("restore", [&] { vault.restore(kLargeObjectBytes); });
  }
  turns.report(state);
}
BENCHMARK(largeObject)->UseRealTime();

}  // namespace
