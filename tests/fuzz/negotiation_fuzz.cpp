// What a peer sends during the negotiation. An input with an even first byte is the peer's raw stream.
// An odd one has the two values that the curve must judge, each behind a length byte; they are sent well
// framed and encrypted, which anybody can do in the public domain, and the rest follows raw.

#include <sys/socket.h>

#include <cstdlib>

#include "types/values/ZEMassoc.h"
#include "utils/base/byte_cursor.h"
#include "utils/logging/log.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/ZEMsocketDescriptor.h"
#include "zem/net/domain_keys.h"

namespace {

/// Far less than a socket's buffer, so that writing ahead never blocks.
constexpr size_t kMaxInput = 16 << 10;

void sendEncryptedFields(ZEMconnection& peer, orbel::ByteCursor& in) {
  static const auto keys = orbel::domainKeys(peer.domain, peer.passphrase).value();
  peer.encryptCipher.reset(ZEMinitCipher(keys.ivText));
  peer.encryptKey.reset(ZEMmakeEncryptKey(keys.announceKey));
  for (const char* field : {"encryptedRandomPublicKey", "encryptedSessionKey"}) {
    ZEMassoc message;
    message[field] = peer.encrypt(ZEMstring(in.bytes(in.u8()))).value();
    if (ZEMconnectionSendFrame(peer, peer.encodeMessage(message).value().view()) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (size > kMaxInput || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  ZEMregisterEncodings();
  app_logMask.set(0);
  const ZEMoid oid(ZEMoidWords{1, 2, 3, 4, 5, 6}, ZEMassoc());
  ZEMconnection peer(oid, std::make_unique<ZEMsocketDescriptor>(fds[0], 0), {});
  ZEMconnection victim(oid, std::make_unique<ZEMsocketDescriptor>(fds[1], 0), {});

  orbel::ByteCursor in({reinterpret_cast<const char*>(data), size});
  if (in.u8() % 2 == 1) sendEncryptedFields(peer, in);
  send(fds[0], in.rest().data(), in.remaining(), 0);
  peer.descriptor->close(ZEM_DIRECTION_WRITE);

  // No script can answer a random challenge.
  if (victim.establishConnection() != -1) std::abort();
  if (victim.encryptCipher || victim.encryptKey || victim.decryptCipher || victim.decryptKey) std::abort();
  return 0;
}
