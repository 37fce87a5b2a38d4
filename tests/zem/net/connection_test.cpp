#include <sys/wait.h>

#include <future>

#include "support/stderr_of.h"
#include "types/values/ZEMprocessIdentity.h"
#include "zem/net/ZEMapi.h"
#include "zem/net/net_fixture.h"
#include "zem/net/value_frames.h"

namespace orbel::test {
namespace {

using ::testing::HasSubstr;

class Connection : public NetTest {
 protected:
  /// Connects `api` to `server`.
  void connectApi() {
    const Descriptor listener = open("tcp:127.0.0.1:0,l");
    ZEMapiCreate(api, ZEMassoc(), (addressOf(*listener) + ",cb").c_str());
    const std::jthread accepting([&] {
      server.emplace(oidNumbered(2), acceptFrom(*listener), ZEMtype());
      EXPECT_EQ(server->establishConnection(), 0);
    });
    EXPECT_EQ(ZEMapiConnect(api, {}), 0);
  }

  static bool echoOneMessage(Descriptor socket) {
    ZEMconnection connection(oidNumbered(2), std::move(socket), {});
    ZEMtype value;
    return connection.establishConnection() == 0 && connection.receiveMessage(value) == 0 &&
           connection.sendMessage(value) == 0;
  }

  static void expectEcho(const std::string& url, const ZEMtype& value) {
    ZEMconnection client(oidNumbered(1), ZEMstring(url), {});
    ZEMtype echo;
    ASSERT_EQ(client.establishConnection(), 0);
    EXPECT_TRUE(client.sendMessage(value) == 0 && client.receiveMessage(echo) == 0 && echo == value);
  }

  ZEMapi api;
  std::optional<ZEMconnection> server;
};

TEST_F(Connection, TwoProcessesExchangeMegabytes) {
  std::string text;
  for (int i = 0; text.size() < (3 << 20); ++i) text += std::to_string(i);
  const std::pair<std::string, const char*> cases[] = {
      {"tcp:127.0.0.1:0", ",cb"}, {"tcp:127.0.0.1:0", ",c"}, {"unix:" + directory + "/s", ",cb"}};
  for (const auto& [url, options] : cases) {
    const Descriptor listener = open(url + ",l");
    const pid_t child = fork();
    if (child == 0) _exit(echoOneMessage(acceptFrom(*listener)) ? 0 : 1);
    expectEcho(addressOf(*listener) + options, ZEMarray::of({text, 1.5}));
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
  }
}

TEST_F(Connection, SixteenMebibytesGoThereAndBackToAPlainClient) {
  // The client's socket keeps the system's default sizes, as a client of another make does. Its wide
  // window once had the server's small send buffer deliver one segment per delayed acknowledgement.
  const Descriptor listener = open("tcp:127.0.0.1:0,l");
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener->descriptorNumber, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int plain = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(plain, reinterpret_cast<sockaddr*>(&address), length), 0);
  const std::jthread serving([&] { EXPECT_TRUE(echoOneMessage(acceptFrom(*listener))); });

  std::string bytes(16 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
  ZEMconnection client(oidNumbered(1), std::make_unique<ZEMsocketDescriptor>(plain, 0), {});
  ZEMtype echo;
  ASSERT_EQ(client.establishConnection(), 0);
  ASSERT_TRUE(client.sendMessage(ZEMstring(bytes, ZEMstringKind::Binary)) == 0 &&
              client.receiveMessage(echo) == 0 && echo.isString());
  EXPECT_EQ(echo.asString().length(), bytes.size());
  EXPECT_TRUE(echo.asString().view() == bytes) << "the bytes differ";
}

TEST_F(Connection, WorksThroughARelayOfSingleBytes) {
  const Descriptor listener = open("unix:" + directory + "/s,l");
  const std::jthread relay([&] {
    const Descriptor outer = acceptFrom(*listener);
    auto inner = socketPair();
    const auto pass = [](ZEMioDescriptor* from, ZEMioDescriptor* to) {
      for (std::string byte; !(byte = take(*from, 1)).empty();) {
        while (send(to->descriptorNumber, byte.data(), 1, MSG_NOSIGNAL) < 0 && errno == EAGAIN)
          std::this_thread::yield();
      }
    };
    const std::jthread inward(pass, outer.get(), inner.first.get());
    const std::jthread outward(pass, inner.first.get(), outer.get());
    EXPECT_TRUE(echoOneMessage(std::move(inner.second)));
  });
  expectEcho(addressOf(*listener) + ",cb", "small");
}

TEST_F(Connection, OneThreadSendsWhileAnotherReceives) {
  constexpr int kMessages = 200;
  connectApi();
  auto received = std::async(std::launch::async, [&] {
    int count = 0;
    for (ZEMtype value; server->receiveMessage(value) == 0 && value == count;) ++count;
    return count;
  });
  const std::jthread sending([&] {
    for (int i = 0; i < kMessages; ++i) EXPECT_EQ(server->sendMessage(i), 0);
  });
  ZEMtype value;
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_TRUE(api.connection->receiveMessage(value) == 0 && api.connection->sendMessage(value) == 0);
  }
  ZEMapiDisconnect(api);
  EXPECT_EQ(received.get(), kMessages);
}

TEST_F(Connection, HangingUpEndsAStalledReceive) {
  connectApi();
  put(*api.connection->descriptor, "\1");
  auto receiving = std::async(std::launch::async, [&] { return server->receiveString(); });
  server->hangUp();
  EXPECT_FALSE(receiving.get());
  int32_t error = 0;
  EXPECT_EQ(server->sendMessage(1, &error), -1);
  EXPECT_EQ(error, EPIPE);
}

TEST_F(Connection, BadMessagesFail) {
  connectApi();
  ZEMtype tooDeep;
  for (int level = 0; level <= kMaxNesting; ++level) tooDeep = ZEMarray::of({tooDeep});
  EXPECT_THAT(stderrOf([&] { EXPECT_EQ(server->sendMessage(tooDeep), -1); }),
              HasSubstr("ERROR sendMessage: the message cannot be encoded"));

  EXPECT_EQ(ZEMconnectionSendFrame(*server, "no whole block"), 0);
  EXPECT_EQ(ZEMconnectionSendFrame(*server, server->encrypt(ZEMstring("no value"))->view()), 0);
  EXPECT_EQ(server->sendMessage("no array"), 0);
  EXPECT_EQ(server->sendMessage(ZEMarray::of({1, 2, "no invocation"})), 0);
  EXPECT_EQ(server->sendMessage(ZEMarray::of({1, 2, ZEMarray::of({"to", "good"})})), 0);
  ZEMtype method, arguments;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ZEMapiReceiveResult(api, &method, &arguments), -1);
  EXPECT_EQ(ZEMapiReceiveResult(api, &method, &arguments), 0);
  EXPECT_TRUE(method == "good");
}

TEST_F(Connection, Envelopes) {
  connectApi();
  const ZEMtype nil;
  const ZEMtype arguments = ZEMarray::of({1, "two"});
  ZEMassoc context;
  context["key"] = 3;
  EXPECT_EQ(api.performCall(nil, "unsent", arguments), 0);
  EXPECT_EQ(api.performCall("/Service", "first", arguments), 0);
  EXPECT_EQ(api.performCall(oidNumbered(2), "second", arguments, &nil, &context), 0);

  ZEMarray expected;
  expected[0] = 1;
  expected[2] = ZEMarray::of({"/Service", "first", arguments, *api.oid});
  expected[3] = ZEMassoc();
  expected[4] = "";
  ZEMtype message;
  ASSERT_EQ(server->receiveMessage(message), 0);
  EXPECT_TRUE(message == ZEMtype(expected));

  ASSERT_EQ(server->receiveMessage(message), 0);
  message[4] = "user";
  ASSERT_EQ(server->sendMessage(message), 0);
  ZEMtype got[6];
  ASSERT_EQ(ZEMapiReceiveResult(api, &got[0], &got[1], &got[2], &got[3], &got[4], &got[5]), 0);
  EXPECT_TRUE(ZEMtype(ZEMarray::of({got[0], got[1], got[2], got[3], got[4], got[5]})) ==
              ZEMtype(ZEMarray::of({"second", arguments, nil, oidNumbered(2), context, "user"})));
}

TEST_F(Connection, ApiWithoutAConnection) {
  const ZEMassoc acl = ZEMapiMakeACL(ZEMstring("someone"));
  EXPECT_THAT(stderrOf([&] { ZEMapiCreate(api, acl, "bogus:x"); }),
              ::testing::MatchesRegex("ZEMapi acl=.*someone.* dest=bogus:x\n"));
  const ZEMoidWords first = (*api.oid)->words();
  ZEMapiCreate(api, acl, "bogus:x");
  const ZEMoriginWords origin = processIdentity().originWords();
  EXPECT_EQ((*api.oid)->words(),
            (ZEMoidWords{first[0] + 1, 1, ZEMhash("ZEMapi", 6), origin[0], origin[1], origin[2]}));

  ZEMtype method, arguments;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(api.performCall("/Service", "method", arguments), -1);
    EXPECT_EQ(ZEMapiReceiveResult(api, &method, &arguments), -1);
    EXPECT_THAT(stderrOf([&] { EXPECT_EQ(ZEMapiConnect(api, {}), -1); }),
                HasSubstr("dest=bogus:x errRet=-1\n"));
  }
}

TEST(ValueFrames, ReleaseTheirValues) {
  ZEMinvocationData method;
  method.stackSize = 3 * 16 + 15;
  ZEMvalueFrame* frame = allocateValueFrame(method);
  EXPECT_TRUE(frame->values[2].isNil());
  ZEMstring text("held");
  const ZEMstringStorage* storage = text.storage();
  frame->values[2] = text;
  freeValueFrame(frame);
  freeValueFrame(nullptr);
  EXPECT_EQ(&text.makeUnique(), storage) << "nobody shares it any more";
}

}  // namespace
}  // namespace orbel::test
