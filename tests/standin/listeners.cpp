#include "standin/listeners.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <list>
#include <mutex>
#include <span>
#include <syncstream>
#include <system_error>
#include <thread>
#include <vector>

#include "standin/client_session.h"
#include "types/system/kernel_threads.h"
#include "types/system/run_control.h"
#include "utils/base/unique_fd.h"
#include "utils/logging/log.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/schemes.h"

namespace standin {
namespace {

using Socket = std::unique_ptr<ZEMioDescriptor>;
using Clock = std::chrono::steady_clock;

/// Clients that have a thread of their own: those that negotiate, and those that have, of whom there is room
/// for ten. Each holds two threads at most, so a crowd of peers cannot exhaust the process's threads.
constexpr size_t kMostSessions = 32;

/// How often the door looks at the waiting sockets' deadlines.
constexpr int kDoorCheckMilliseconds = 200;

/// Destroying one dismisses its client and waits for the thread.
class ClientThread {
 public:
  explicit ClientThread(Socket socket)
      : thread_([this, socket = std::move(socket)](const std::stop_token& dismissal) mutable {
          serveClient(std::move(socket), dismissal, standing_);
          ended_ = true;
        }) {}

  bool hasEnded() const { return ended_; }

  /// Drops a client that is still negotiating, which then never takes a place; false for one that holds
  /// its place.
  bool giveWay() { return settle(standing_, Standing::Dropped); }

 private:
  std::atomic<bool> ended_{false};
  std::atomic<Standing> standing_{Standing::Negotiating};
  std::jthread thread_;
};

/// A socket accepted but not yet heard from.
struct Waiting {
  Socket socket;
  Clock::time_point deadline;
};

/// The main loop accepts clients and hands them to one thread, which keeps those that have sent nothing yet,
/// so that they hold no thread of their own and no slot: a client gets a thread only when its first bytes
/// arrive, and a socket that stays silent for the negotiation's time is closed.
class Door {
 public:
  Door() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Door() { close(wake_); }

  /// From the main loop.
  void admit(Socket socket) {
    {
      const std::lock_guard lock(mutex_);
      arrivals_.push_back({std::move(socket), Clock::now() + ZEMconnection::kNegotiationLimit});
    }
    wakeUp();
  }

  void run(const std::stop_token& closing) {
    const std::stop_callback wakeWhenClosing(closing, [this] { wakeUp(); });
    while (!closing.stop_requested()) {
      std::vector<pollfd> entries{{wake_, POLLIN, 0}};
      for (const Waiting& waiting : waiting_) entries.push_back({number(*waiting.socket), POLLIN, 0});
      if (poll(entries.data(), entries.size(), kDoorCheckMilliseconds) < 0 && errno != EINTR) break;
      admitHeard(std::span(entries).subspan(1));
      if (entries[0].revents != 0) takeArrivals();
    }
  }

  /// After the door's thread has ended: dismisses every client, and waits for them.
  void closeAll() {
    arrivals_.clear();
    waiting_.clear();
    clients_.clear();
  }

 private:
  static int number(const ZEMioDescriptor& socket) { return static_cast<int>(socket.descriptorNumber); }

  /// False too for a peer that has left without a word.
  static bool hasSentBytes(const ZEMioDescriptor& socket) {
    char byte = 0;
    return recv(number(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  void wakeUp() const {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
  }

  void takeArrivals() {
    uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    const std::lock_guard lock(mutex_);
    waiting_.splice(waiting_.end(), arrivals_);
  }

  /// `entries` follow the order of `waiting_`.
  void admitHeard(std::span<const pollfd> entries) {
    const Clock::time_point now = Clock::now();
    auto entry = entries.begin();
    for (auto waiting = waiting_.begin(); waiting != waiting_.end(); ++entry) {
      if ((entry->revents & POLLIN) != 0 && hasSentBytes(*waiting->socket)) {
        startSession(std::move(waiting->socket));
      } else if (entry->revents == 0 && now < waiting->deadline) {
        ++waiting;
        continue;
      }
      waiting = waiting_.erase(waiting);
    }
  }

  /// When every thread is taken, the client that has been negotiating longest gives way: an honest one
  /// negotiates in moments, so peers that stall in the negotiation cannot keep it out.
  void startSession(Socket socket) {
    clients_.remove_if([](const ClientThread& client) { return client.hasEnded(); });
    if (clients_.size() >= kMostSessions) {
      // Dropped in one step with the test, so that it cannot take its place in between.
      const auto oldest =
          std::ranges::find_if(clients_, [](ClientThread& client) { return client.giveWay(); });
      if (oldest == clients_.end()) {
        ORBEL_LOG(appErr, kLogWarning, "connection refused: ", kMostSessions, " clients are being served");
        return;
      }
      ORBEL_LOG(appErr, kLogWarning, "connection dropped: it was still negotiating when ", kMostSessions,
                " clients were being served");
      clients_.erase(oldest);
    }
    try {
      clients_.emplace_back(std::move(socket));
    } catch (const std::system_error& error) {
      ORBEL_LOG(appErr, kLogWarning, "connection refused: no thread for it: ", error.what());
    }
  }

  const int wake_;
  std::mutex mutex_;
  std::list<Waiting> arrivals_;  ///< guarded by mutex_
  // Used only by the door's thread.
  std::list<Waiting> waiting_;
  std::list<ClientThread> clients_;
};

std::vector<Socket> listeners;
Door door;

/// Started with the first listener, with the handled signals left to the main thread.
std::jthread doorThread;

/// Held in reserve for the moment when the process has no descriptor left, so that a client can still be
/// taken off the queue and refused: otherwise the listener would stay ready and the main loop would spin
/// until a descriptor came free.
orbel::UniqueFd spareDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));

void refuseForWantOfDescriptors(const ZEMioDescriptor& listener) {
  spareDescriptor.reset();
  orbel::UniqueFd(accept(static_cast<int>(listener.descriptorNumber), nullptr, nullptr)).reset();
  spareDescriptor.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ORBEL_LOG(appErr, kLogWarning, "connection refused: the process has no descriptor left for it");
}

bool onClientWaiting(ZEMevent* event, void*) {
  if (ZEMstopRequested()) return false;
  int32_t error = 0;
  if (Socket socket = event->descriptor->accept(&error)) {
    door.admit(std::move(socket));
  } else if (error == EMFILE || error == ENFILE) {
    refuseForWantOfDescriptors(*event->descriptor);
  }
  event->descriptor->selectForRead(onClientWaiting, nullptr);
  return false;
}

/// A datagram address opens, but cannot listen.
bool isListening(const ZEMioDescriptor& socket) {
  int listening = 0;
  socklen_t length = sizeof listening;
  getsockopt(static_cast<int>(socket.descriptorNumber), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
  return listening != 0;
}

}  // namespace

Failure listenOn(const std::string& address) {
  int32_t error = 0;
  Socket socket = ZEMopenIOobject(ZEMstring(address + ",l"), &error);
  if (!socket || !isListening(*socket)) {
    return "cannot listen on " + address + ": " + (error > 0 ? std::strerror(error) : "not a stream address");
  }
  std::osyncstream(std::cout) << "listening on " << socket->getSocketName()->view() << std::endl;
  if (!doorThread.joinable()) {
    const ZEMhandledSignalsBlocked leftToMainThread;
    try {
      doorThread = std::jthread([](const std::stop_token& closing) { door.run(closing); });
    } catch (const std::system_error& error) {
      return "cannot listen on " + address + ": " + error.what();
    }
  }
  socket->selectForRead(onClientWaiting, nullptr);
  listeners.push_back(std::move(socket));
  return std::nullopt;
}

void closeListeners() {
  for (const Socket& socket : listeners) ZEMremoveSelectEvent(socket->descriptorNumber, ZEMioMode::Read);
  listeners.clear();
  doorThread = {};
  door.closeAll();
}

}  // namespace standin
