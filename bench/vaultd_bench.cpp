// Requests to a real vaultd, for which the benchmark plays the environment, beside bare LMDB commits. The
// databases lie in the working directory. The environment's end of the connection has the system's
// default buffer sizes.

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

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

void bareCommit(benchmark::State& state) {
  MDB_env* environment = nullptr;
  require(mdb_env_create(&environment) == 0 &&
          mdb_env_open(environment, "bare.zdb", MDB_NOSUBDIR, 0600) == 0);
  std::string name = kObjectName;
  std::string bytes(kObjectBytes, 'x');
  for (auto _ : state) {
    MDB_txn* transaction = nullptr;
    MDB_dbi database = 0;
    MDB_val key{name.size(), name.data()};
    MDB_val value{bytes.size(), bytes.data()};
    require(mdb_txn_begin(environment, nullptr, 0, &transaction) == 0 &&
            mdb_dbi_open(transaction, nullptr, 0, &database) == 0 &&
            mdb_put(transaction, database, &key, &value, 0) == 0 && mdb_txn_commit(transaction) == 0);
  }
  mdb_env_close(environment);
}
BENCHMARK(bareCommit)->UseRealTime();

void save(benchmark::State& state) {
  Vault vault;
  for (auto _ : state) vault.save(state.range(0));
}
BENCHMARK(save)->UseRealTime()->Arg(kObjectBytes)->Arg(kLargeObjectBytes);

void restore(benchmark::State& state) {
  Vault vault;
  vault.save(state.range(0));
  for (auto _ : state) vault.restore(state.range(0));
}
BENCHMARK(restore)->UseRealTime()->Arg(kObjectBytes)->Arg(kLargeObjectBytes);

}  // namespace
