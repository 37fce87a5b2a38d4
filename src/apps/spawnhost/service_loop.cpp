#include "apps/spawnhost/service_loop.h"

#include "apps/client/print_line.h"
#include "apps/client/service.h"
#include "types/system/debug_flags.h"
#include "types/values/printing.h"

namespace orbel {
namespace {

bool requestReady = false;

bool onRequestReady(ZEMevent*, void*) {
  requestReady = true;
  return false;
}

class ServiceLoop {
 public:
  ServiceLoop(ZEMapi& api, Launcher& launcher)
      : api_(api), launcher_(launcher), socket_(*api.connection->descriptor) {}

  ~ServiceLoop() {
    ZEMremoveSelectEvent(socket_.descriptorNumber, ZEMioMode::Read);
    requestReady = false;
  }

  void run() {
    watchForRequest();
    while (!ZEMstopRequested()) {
      serveWaitingRequests();
      // A child may have ended while there was no connection, or a receive may have used up its wake-up.
      report();
      if (!ZEMstopRequested()) waitAndServe();
    }
  }

 private:
  void watchForRequest() { bytesWaiting_ = socket_.selectForRead(onRequestReady, nullptr) == nullptr; }

  void report() {
    if (!ZEMstopRequested()) launcher_.reportEndedChildren(api_);
  }

  void serveWaitingRequests() {
    while (bytesWaiting_) {
      handleRequest();
      report();
      watchForRequest();
    }
  }

  void waitAndServe() {
    printLine(stdout, "  wait requestReady=", requestReady);
    ZEMwaitForIO(kWaitForever);
    printLine(stdout, "  back from wait requestReady=", requestReady);
    report();
    if (!requestReady) return;
    printLine(stdout, "  - handleRequest");
    handleRequest();
    report();
    printLine(stdout, "  - selectForRead");
    watchForRequest();
  }

  void handleRequest() {
    requestReady = false;
    std::optional<Envelope> request = receiveEnvelope(api_);
    if (ZEMdebugging(ZEM_DEBUG_LOG1)) {
      printLine(stdout, "import rc=", request ? 0 : -1,
                " methodName=", Shown{request ? request->methodName : sharedNilValue});
    }
    if (!request) {
      changeStopState(ZEM_RUNNING, kConnectionLost);
    } else if (invokes(*request, kStopMethod)) {
      stopFlag.set(ZEM_STOP_REQUESTED);
    } else {
      if (invokes(*request, "createProcess")) launcher_.createProcess(api_, *request);
      if (!isConnected()) changeStopState(ZEM_RUNNING, kConnectionLost);
    }
  }

  bool isConnected() const {
    return api_.connection && api_.connection->descriptor &&
           api_.connection->descriptor->descriptorNumber >= 0;
  }

  ZEMapi& api_;
  Launcher& launcher_;
  ZEMioDescriptor& socket_;

  /// Otherwise onRequestReady is registered, or has just been delivered.
  bool bytesWaiting_ = false;
};

}  // namespace

void changeStopState(unsigned expected, unsigned state) {
  stopFlag.atomic().compare_exchange_strong(expected, state);
}

void runServiceLoop(ZEMapi& api, Launcher& launcher) { ServiceLoop(api, launcher).run(); }

}  // namespace orbel
