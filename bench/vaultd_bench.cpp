// Requests to a real vaultd, for which the benchmark plays the environment, beside bare LMDB commits. The
// databases lie in the working directory.

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "types/values/ZEMarray.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/envelope.h"
#include "zem/net/schemes.h"

namespace {

constexpr size_t kObjectBytes = 1024;
constexpr char kObjectName[] = "object";

void require(bool succeeded) {
  if (!succeeded) std::abort();
}

class Vault {
 public:
  Vault() {
    ZEMregisterEncodings();
    ZEMregisterSocketSchemes();
    const auto listener = ZEMopenIOobject(ZEMstring("tcp:127.0.0.1:0,lb"), nullptr);
    const ZEMstring address = *listener->getSocketName();
    const char* const words[] = {VAULTD_PATH, address.c_str(), nullptr};
    require(posix_spawn(&pid_, words[0], nullptr, nullptr, const_cast<char* const*>(words), environ) == 0);
    connection_ = std::make_unique<ZEMconnection>(oid_, listener->accept(nullptr), ZEMtype());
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

  void save() { require(call("saveObject", object_)[0].toNumber<int32_t>() == 0); }
  void restore() { require(call("restoreObject", name_)[0].isString()); }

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
  const ZEMarray object_ = ZEMarray::of({kObjectName, std::string(kObjectBytes, 'x')});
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
  for (auto _ : state) vault.save();
}
BENCHMARK(save)->UseRealTime();

void restore(benchmark::State& state) {
  Vault vault;
  vault.save();
  for (auto _ : state) vault.restore();
}
BENCHMARK(restore)->UseRealTime();

}  // namespace
