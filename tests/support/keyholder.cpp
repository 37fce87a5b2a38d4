// keyholder [--domain NAME --secret PHRASE] FD
//
// Negotiates on an inherited socket, and then lends the session keys to its parent, which does the reading
// and writing itself. Standard input is a socket that carries frames: first the encoding of [own OID, the
// peer's service OID] goes out, then each request, "e" or "d" and the bytes, gets those bytes encrypted or
// decrypted.

#include <cstdlib>

#include "apps/client/command_line.h"
#include "types/values/ZEMarray.h"
#include "zem/net/ZEMapi.h"
#include "zem/net/ZEMsocketDescriptor.h"

int main(int argc, char** argv) {
  ZEMtype credentials;
  const orbel::Words words = orbel::readOptions({argv + 1, argv + argc}, credentials, {});
  if (words.size() != 1) return EXIT_FAILURE;
  ZEMregisterEncodings();
  ZEMapi identity;
  ZEMapiCreate(identity, ZEMassoc(), "");
  ZEMconnection connection(*identity.oid, std::make_unique<ZEMsocketDescriptor>(std::atoi(words[0]), 0),
                           credentials);
  if (connection.negotiateKey() != 0) return EXIT_FAILURE;

  ZEMsocketDescriptor parent(0, 0);
  auto answer = connection.encodeMessage(ZEMarray::of({*identity.oid, connection.remoteServiceOID}));
  while (answer && orbel::writeFrame(parent, answer->view(), nullptr)) {
    const auto request = orbel::readFrame(parent, orbel::FrameWait::Alone, nullptr);
    if (!request) return EXIT_SUCCESS;
    const ZEMstring bytes = request->substring(1);
    answer = request->view().starts_with('e') ? connection.encrypt(bytes) : connection.decrypt(bytes);
  }
  return EXIT_FAILURE;
}
