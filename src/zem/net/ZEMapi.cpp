#include "zem/net/ZEMapi.h"

#include <atomic>
#include <iostream>

#include "types/system/debug_flags.h"
#include "types/values/ZEMarray.h"
#include "types/values/ZEMprocessIdentity.h"
#include "types/values/printing.h"
#include "utils/base/optional_output.h"
#include "zem/net/envelope.h"
#include "zem/objects/acl.h"

namespace {

ZEMoidWords nextOIDWords() {
  constexpr std::string_view kClassName = "ZEMapi";
  constexpr uint32_t kClassVersion = 1;
  static std::atomic<uint32_t> created{0};
  const ZEMoriginWords origin = processIdentity().originWords();
  return {++created, kClassVersion, ZEMhash(kClassName), origin[0], origin[1], origin[2]};
}

/// Binary strings show their bytes, escaped, so that names and keys that arrive as bytes can be read.
void trace(const char* label, const ZEMtype& message) {
  if (!ZEMdebugging(ZEM_DEBUG_METHODS)) return;
  const bool isContainer = message.isArray() || message.isAssoc() || message.isSet();
  const uint8_t layout = isContainer ? ZEM_PRINT_DUMP : uint8_t{ZEM_PRINT_TYPE};
  printValue(message, std::cout << label, 0, layout | ZEM_PRINT_BINARY) << std::endl;
}

}  // namespace

int ZEMapi::performCall(const ZEMtype& target, const ZEMtype& methodName, const ZEMtype& arguments,
                        const ZEMtype* fromObject, const ZEMassoc* context) {
  if (target.target().isNil()) {
    trace("nil dest for message send=", ZEMarray());
    return 0;
  }
  if (connection == nullptr) return -1;
  const orbel::Envelope envelope = {.destination = target,
                                    .methodName = methodName,
                                    .arguments = arguments,
                                    .fromObject = fromObject != nullptr ? *fromObject : ZEMtype(*oid),
                                    .context = context != nullptr ? *context : defaultContext,
                                    .userName = userName};
  const ZEMtype message = envelope.toMessage();
  trace("message to send=", message);
  return connection->sendMessage(message);
}

ZEMassoc ZEMapiMakeACL(const ZEMstring& userName) { return *createACL(userName, 1, ZEMassoc()); }

void ZEMapiCreate(ZEMapi& api, const ZEMassoc& acl, const char* destination) {
  api = {ZEMoid(nextOIDWords(), acl), ZEMstring(destination), nullptr, ZEMassoc(), ZEMstring("")};
  printValue(acl, std::cerr << "ZEMapi acl=", 0, ZEM_PRINT_DUMP) << " dest=" << destination << std::endl;
}

int ZEMapiConnect(ZEMapi& api, const ZEMtype& credentials) {
  if (!api.oid) return -1;
  api.connection = std::make_unique<ZEMconnection>(*api.oid, api.destination, credentials);
  return api.connection->establishConnection();
}

void ZEMapiDisconnect(ZEMapi& api) { api = {}; }

int ZEMapiReceiveResult(ZEMapi& api, ZEMtype* methodName, ZEMtype* arguments, ZEMtype* fromObject,
                        ZEMtype* destination, ZEMtype* context, ZEMtype* userName, int32_t* error) {
  ZEMtype message;
  int32_t failure = 0;
  const bool received = api.connection != nullptr && api.connection->receiveMessage(message, &failure) == 0;
  if (received) trace("message result=", message);
  orbel::setIfWanted(error, failure);
  const auto envelope = orbel::Envelope::fromMessage(message);
  if (!envelope || !received) {
    if (ZEMdebugging(ZEM_DEBUG_EVENTS)) std::cerr << "Could not receive message" << std::endl;
  }
  if (!envelope) return -1;
  *methodName = envelope->methodName;
  *arguments = envelope->arguments;
  orbel::setIfWanted(fromObject, envelope->fromObject);
  orbel::setIfWanted(destination, envelope->destination);
  orbel::setIfWanted(context, envelope->context);
  orbel::setIfWanted(userName, envelope->userName);
  return received ? 0 : -1;
}
