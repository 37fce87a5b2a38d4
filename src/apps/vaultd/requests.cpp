#include "apps/vaultd/requests.h"

#include <algorithm>
#include <new>

#include "apps/client/service.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"
#include "utils/logging/log.h"

namespace orbel {
namespace {

enum Argument : ARRAY_SUBSCRIPT_t { kName, kData };

constexpr int32_t kFailed = -1;

/// Null, with an error record, unless it is a string.
const ZEMstring* objectName(const Envelope& request) {
  const ZEMtype& name = argumentOf(request, kName);
  if (name.isString()) return &name.asString();
  ORBEL_LOG(appErr, kLogError, "bad type for object name");
  return nullptr;
}

/// The same for the data, which must also hold a leading word.
const ZEMstring* objectData(const Envelope& request) {
  const ZEMtype& data = argumentOf(request, kData);
  if (data.isString() && data.asString().length() >= ObjectDatabase::kLeadingWordBytes)
    return &data.asString();
  ORBEL_LOG(appErr, kLogError, "bad type for object data");
  return nullptr;
}

ZEMarray saveObject(ObjectDatabase& database, const Envelope& request) {
  const ZEMstring* name = objectName(request);
  const ZEMstring* data = name ? objectData(request) : nullptr;
  return ZEMarray::of({data ? database.save_object(*name, *data) : kFailed});
}

ZEMarray restoreObject(ObjectDatabase& database, const Envelope& request) {
  const ZEMstring* name = objectName(request);
  if (!name) return {};
  if (const auto data = database.read_object(*name)) return ZEMarray::of({*data});
  ORBEL_LOG(appErr, kLogError, "object not found");
  return {};
}

ZEMarray removeObject(ObjectDatabase& database, const Envelope& request) {
  const ZEMstring* name = objectName(request);
  return ZEMarray::of({name ? database.remove_object(*name) : kFailed});
}

ZEMarray listObjects(ObjectDatabase& database, const Envelope&) {
  return ZEMarray::of({database.list_objects()});
}

ZEMarray failed() { return ZEMarray::of({kFailed}); }
ZEMarray nothingFound() { return {}; }
ZEMarray noRows() { return ZEMarray::of({ZEMarray()}); }
ZEMarray stopAcknowledged() { return ZEMarray::of({1}); }

/// A stop is acknowledged alike whether or not the memory at hand could serve it.
ZEMarray acknowledgeStop(ObjectDatabase&, const Envelope&) { return stopAcknowledged(); }

struct Method {
  const char* name;
  ZEMarray (*answer)(ObjectDatabase& database, const Envelope& request);
  /// The answer to a request of this method that the memory at hand cannot serve.
  ZEMarray (*refusal)();
};

constexpr Method kMethods[] = {
    {"saveObject", saveObject, failed},
    {"restoreObject", restoreObject, nothingFound},
    {"objectFault", restoreObject, nothingFound},
    {"removeObject", removeObject, failed},
    {kStopMethod, acknowledgeStop, stopAcknowledged},
    {"listObjects", listObjects, noRows},
};

/// Null, with an error record, for a method that is not served.
const Method* methodOf(const Envelope& request) {
  if (ZEMdebugging(ZEM_DEBUG_LOG1)) ORBEL_LOG(appErr, kLogTrace, "methodName=\"", request.methodName, "\"");
  const auto method =
      std::ranges::find_if(kMethods, [&](const Method& m) { return invokes(request, m.name); });
  if (method != std::end(kMethods)) return method;
  ORBEL_LOG(appErr, kLogError, "unrecognized methodName=\"", request.methodName, "\"");
  return nullptr;
}

/// Memory can run out in any step of a request, for the request's data alone can be most of it: then the
/// request is refused, and the service goes on.
int answer(ZEMapi& api, const ZEMtype& replyMethodName, ObjectDatabase& database, const Method& method,
           const Envelope& request, bool abridged) {
  if (!abridged) {
    try {
      return api.performCall(request.fromObject, replyMethodName, method.answer(database, request));
    } catch (const std::bad_alloc&) {
    }
  }
  ORBEL_LOG(appErr, kLogError, "not enough memory to serve methodName=\"", request.methodName, "\"");
  return api.performCall(request.fromObject, replyMethodName, method.refusal());
}

}  // namespace

ServiceEnd serveRequests(ZEMapi& api, ObjectDatabase& database) {
  const ZEMtype replyMethodName(kReplyMethod);
  while (!ZEMstopRequested()) {
    bool abridged = false;
    const std::optional<Envelope> request = receiveEnvelope(api, &abridged);
    if (!request) return ServiceEnd::TransferFailed;
    const Method* method = methodOf(*request);
    if (!method) continue;
    const int sent = answer(api, replyMethodName, database, *method, *request, abridged);
    if (invokes(*request, kStopMethod)) return ServiceEnd::StopServiceInvoked;
    if (sent != 0) return ServiceEnd::TransferFailed;
    // What can no longer be stored is better served by a new start than refused to every client.
    if (!database.isOpen()) return ServiceEnd::DatabaseLost;
  }
  return ServiceEnd::StopRequested;
}

}  // namespace orbel
