#include "zem/net/schemes.h"

#include <atomic>

#include "types/system/lock_regions.h"
#include "utils/base/optional_output.h"
#include "utils/logging/log.h"
#include "zem/net/SocketAddress.h"
#include "zem/net/open_socket.h"

namespace {

/// Nodes never change and are never freed, so a lookup takes no lock.
struct ZEMschemeNode {
  ZEMstring name;
  ZEMschemeOpener opener;
  const ZEMschemeNode* next;
};

std::atomic<const ZEMschemeNode*> newestScheme{nullptr};

}  // namespace

int ZEMregisterScheme(const char* name, ZEMschemeOpener opener) {
  const ZEMregionLock lock(ZEM_REGION_SOCKET_SCHEMES);
  newestScheme = new ZEMschemeNode{ZEMstring(name), opener, newestScheme};
  return 0;
}

void ZEMregisterSocketSchemes() {
  for (const char* name : {"tcp:", "udp:", "raw:", "tcp4:", "udp4:", "raw4:", "tcp6:", "udp6:", "raw6:",
                           "unix:", "unixdatagram:", "unixstream:"}) {
    ZEMregisterScheme(name, ZEMopenSocketURL);
  }
}

std::unique_ptr<ZEMioDescriptor> ZEMopenIOobject(const ZEMstring& url, int32_t* error) {
  for (const ZEMschemeNode* scheme = newestScheme; scheme != nullptr; scheme = scheme->next) {
    if (url.length() > scheme->name.length() && url.view().starts_with(scheme->name.view())) {
      return scheme->opener(url, error);
    }
  }
  ORBEL_LOG(ioErr, kLogError, "No scheme: ", url.view());
  orbel::setIfWanted(error, -1);
  return nullptr;
}

std::unique_ptr<ZEMioDescriptor> ZEMopenSocketURL(const ZEMstring& url, int32_t* error) {
  uint32_t openMode = 0;
  if (const auto address = orbel::SocketAddress::resolve(url.view(), &openMode)) {
    return openSocket(address->raw(), address->length, openMode, error);
  }
  orbel::setIfWanted(error, -1);
  return nullptr;
}
