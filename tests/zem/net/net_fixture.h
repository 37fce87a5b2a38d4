#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/ScratchDirectory.h"
#include "support/value_testing.h"
#include "types/system/debug_flags.h"
#include "types/values.h"
#include "utils/base/unique_fd.h"
#include "zem/net/ZEMconnection.h"
#include "zem/net/ZEMsocketDescriptor.h"
#include "zem/net/schemes.h"

namespace orbel::test {

using Descriptor = std::unique_ptr<ZEMioDescriptor>;

inline ZEMoid oidNumbered(uint32_t number) { return ZEMoid({number, 1, 2, 3, 4, 5}, ZEMassoc()); }

/// Has the schemes and encodings registered, and a directory of its own.
class NetTest : public ::testing::Test {
 protected:
  NetTest() {
    ZEMregisterEncodings();
    ZEMregisterSocketSchemes();
  }

  ~NetTest() override {
    stopFlag.set(ZEM_RUNNING);
    debugFlag.set(0);
  }

  static Descriptor open(const std::string& url, int32_t* error = nullptr) {
    return ZEMopenIOobject(ZEMstring(url), error);
  }

  static std::string addressOf(ZEMioDescriptor& socket) {
    return std::string(socket.getSocketName()->view());
  }

  static void awaitReadable(const ZEMioDescriptor& socket) {
    pollfd entry{static_cast<int>(socket.descriptorNumber), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 60'000), 1);
  }

  static Descriptor acceptFrom(ZEMioDescriptor& listener) {
    awaitReadable(listener);
    return listener.accept(nullptr);
  }

  /// Two blocking sockets that are connected to each other.
  static std::pair<Descriptor, Descriptor> socketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {std::make_unique<ZEMsocketDescriptor>(fds[0], 0),
            std::make_unique<ZEMsocketDescriptor>(fds[1], 0)};
  }

  static void put(ZEMioDescriptor& socket, std::string_view bytes) {
    uint64_t count = 0;
    EXPECT_TRUE(socket.write(bytes.data(), bytes.size(), &count, nullptr));
    EXPECT_EQ(count, bytes.size());
  }

  /// The bytes of one read; empty at the end of the data.
  static std::string take(ZEMioDescriptor& socket, size_t most = 4096) {
    awaitReadable(socket);
    std::string bytes(most, '\0');
    uint64_t count = 0;
    static_cast<void>(socket.read(bytes.data(), most, &count, nullptr));
    return bytes.substr(0, count);
  }

  static void expectAllSlotsFree() {
    const ZEMstring text(std::string(32, '0'));
    std::array<CipherSlot, kCipherSlots> ciphers;
    std::array<KeySlot, kKeySlots> keys;
    for (CipherSlot& cipher : ciphers) cipher.reset(ZEMinitCipher(text));
    for (KeySlot& key : keys) key.reset(ZEMmakeEncryptKey(text));
    EXPECT_TRUE(ciphers.back() && keys.back());
  }

  const ScratchDirectory scratch;
  const std::string directory = scratch.path();
};

}  // namespace orbel::test
