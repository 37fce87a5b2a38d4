#include <fstream>
#include <functional>
#include <future>
#include <list>

#include "support/hex.h"
#include "support/stderr_of.h"
#include "zem/net/domain_keys.h"
#include "zem/net/net_fixture.h"
#include "zem/net/public_keys.h"

namespace orbel::test {
namespace {

using ::testing::HasSubstr;

/// The other end of the public domain, written out step by step with fixed secrets.
class ScriptedPeer {
 public:
  /// `tamper` may change the message that is sent in each of the six exchanges, counted from 0.
  using Tamper = std::function<void(int exchange, ZEMtype& message, ScriptedPeer& peer)>;

  ScriptedPeer(Descriptor socket, Tamper tamper) : socket_(std::move(socket)), tamper_(std::move(tamper)) {
    cipher_.reset(ZEMinitCipher(ZEMstring("000102030405060708090a0b0c0d0e0f")));
  }

  /// Gives the other end's OID vector, or nil when that end gives up.
  ZEMtype run() {
    const ZEMstring announceKey("0010ca60cadebcf19f562a58b0379695");
    useKeys(announceKey, announceKey);
    const ZEMstring privateValue = ZEMsecretFromPassphrase(ZEMstring("abc"));
    const auto theirPublicKey = swapField("encryptedRandomPublicKey", *ZEMmakePublicKey(privateValue));
    if (!theirPublicKey) return {};
    announce = received_;

    ZEMstring ownKey("sixteen bytes...");
    const auto theirMessage =
        swapField("encryptedSessionKey", ZEMencryptToPublicKey(*theirPublicKey, ownKey).value());
    if (!theirMessage) return {};
    useKeys(ZEMdecryptWithPrivateKey(privateValue, *theirMessage).value(), ownKey);

    const auto theirFirst = swapField("encryptedRandomString", ZEMstring("first"));
    const auto joined = theirFirst
                            ? swapField("concatenatedRandomData", theirFirst->concat(ZEMstring("second")))
                            : std::nullopt;
    if (!joined) return {};
    EXPECT_EQ(joined->substring(0, 5), "first");
    if (swapField("encryptedRandomSuffix", joined->substring(5)) != ZEMstring("second")) return {};
    if (!swap(encrypt(*encodeToString(ZEMarray::of({oidNumbered(8), oidNumbered(9)}), 1)))) return {};
    return *decodeFromString(decrypt(received_.asString()));
  }

  ZEMstring encrypt(ZEMstring text) const {
    EXPECT_EQ(ZEMencryptString(cipher_.get(), encryptKey_.get(), text, text), 0);
    return text;
  }

  ZEMtype announce;

 private:
  ZEMstring decrypt(ZEMstring text) const {
    EXPECT_EQ(ZEMdecryptString(cipher_.get(), decryptKey_.get(), text, text), 0);
    return text;
  }

  void useKeys(const ZEMstring& forEncrypting, const ZEMstring& forDecrypting) {
    encryptKey_.reset(ZEMmakeEncryptKey(forEncrypting));
    decryptKey_.reset(ZEMmakeDecryptKey(forDecrypting));
  }

  bool swap(ZEMtype message) {
    const auto frame = readFrame(*socket_, FrameWait::Alone, nullptr);
    if (!frame) return false;
    received_ = *decodeFromString(*frame);
    tamper_(exchange_++, message, *this);
    return writeFrame(*socket_, encodeToString(message, 1)->view(), nullptr);
  }

  std::optional<ZEMstring> swapField(const char* field, const ZEMstring& plain) {
    ZEMassoc message;
    message[field] = encrypt(plain);
    if (!swap(message)) return std::nullopt;
    return decrypt(received_[field].asString());
  }

  Descriptor socket_;
  Tamper tamper_;
  int exchange_ = 0;
  ZEMtype received_;
  CipherSlot cipher_;
  KeySlot encryptKey_;
  KeySlot decryptKey_;
};

class Negotiation : public NetTest {
 protected:
  /// Negotiates against `peer`, which gets the other socket, and gives the log of the expected failure.
  static std::string failureAgainst(const std::function<void(Descriptor)>& peer,
                                    const ZEMtype& credentials = {}) {
    auto sockets = socketPair();
    ZEMconnection connection(oidNumbered(1), std::move(sockets.first), credentials);
    const std::string log = stderrOf([&] {
      const std::jthread other(peer, std::move(sockets.second));
      EXPECT_EQ(connection.establishConnection(), -1);
      connection.hangUp();
    });
    expectAllSlotsFree();
    return log;
  }

  /// Connects two ends, which stay in `ends`.
  bool succeeds(const ZEMtype& nearCredentials = {}, const ZEMtype& farCredentials = {}) {
    auto sockets = socketPair();
    const auto establish = [](ZEMconnection* end) {
      const bool established = end->establishConnection() == 0;
      if (!established) end->hangUp();
      return established;
    };
    auto far = std::async(std::launch::async, establish,
                          &ends.emplace_back(oidNumbered(2), std::move(sockets.second), farCredentials));
    const bool near =
        establish(&ends.emplace_back(oidNumbered(1), std::move(sockets.first), nearCredentials));
    EXPECT_EQ(far.get(), near);
    return near;
  }

  std::list<ZEMconnection> ends;
};

TEST_F(Negotiation, SpeaksWithAnIndependentPeer) {
  auto sockets = socketPair();
  ScriptedPeer peer(std::move(sockets.second), [](auto&&...) {});
  auto theirView = std::async(std::launch::async, [&] { return peer.run(); });
  ZEMconnection connection(oidNumbered(1), std::move(sockets.first), {});
  EXPECT_EQ(connection.establishConnection(), 0);
  EXPECT_TRUE(theirView.get() == ZEMtype(ZEMarray::of({oidNumbered(1), oidNumbered(1)})));
  EXPECT_TRUE(connection.remoteOID == ZEMtype(oidNumbered(8)));
  EXPECT_TRUE(connection.remoteServiceOID == ZEMtype(oidNumbered(9)));

  const ZEMassoc& announce = peer.announce.asAssoc();
  EXPECT_EQ(announce.size(), 7u);
  EXPECT_TRUE(announce["hostName"].isString() && announce["orbel_release_version"].isInteger());
  EXPECT_TRUE(announce["ORBELdomainName"] == "public");
  EXPECT_TRUE(announce["encodingVersions"] == ZEMtype(ZEMarray::of({2u, 1u})));
}

TEST_F(Negotiation, EachFaultOfThePeerIsNamed) {
  enum class Fault { NoAssoc, NoField, BrokenBlock, WrongContent, WrongVector };
  const struct {
    int exchange;
    Fault fault;
    const char* message;
  } cases[] = {
      {0, Fault::NoAssoc, "Could not receive initial announce data"},
      {0, Fault::NoField, "bad type for encryptedRandomPublicKey"},
      {0, Fault::BrokenBlock, nullptr},
      {0, Fault::WrongContent, nullptr},
      {1, Fault::NoAssoc, "Could not receive remote encrypted session key"},
      {1, Fault::NoField, "bad type for encryptedSessionKey"},
      {1, Fault::BrokenBlock, nullptr},
      {1, Fault::WrongContent, nullptr},
      {2, Fault::NoAssoc, "Could not receive remote random string"},
      {2, Fault::NoField, "bad type for encryptedRandomString"},
      {2, Fault::BrokenBlock, "failed decrypt remote random data"},
      {3, Fault::NoAssoc, "Could not receive concatenated random string"},
      {3, Fault::NoField, nullptr},
      {3, Fault::BrokenBlock, "failed decrypt remote concat data"},
      {3, Fault::WrongContent, "remote concat data prefix did not match.  Man-in-the-middle?"},
      {4, Fault::NoAssoc, "Could not receive encrypted suffix"},
      {4, Fault::NoField, "bad type for encryptedRandomSuffix"},
      {4, Fault::BrokenBlock, nullptr},
      {4, Fault::WrongContent, "returned extra data did not match -- man-in-the-middle?"},
      {5, Fault::NoField, "Decode is not encrypted announce vector"},
      {5, Fault::NoAssoc, "Failed to decode encrypted data"},
      {5, Fault::WrongVector, "Failed to decode encrypted data"},
  };
  debugFlag.set(ZEM_DEBUG_EVENTS);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    int lastExchange = -1;
    const auto tamper = [&](int exchange, ZEMtype& message, ScriptedPeer& peer) {
      lastExchange = exchange;
      if (exchange != c.exchange) return;
      if (c.fault == Fault::NoAssoc) {
        message = "text";
      } else if (c.fault == Fault::NoField) {
        message = ZEMassoc();
      } else if (c.fault == Fault::WrongVector) {
        message = peer.encrypt(*encodeToString(1, 1));
      } else {
        const ZEMstring wrong("wrong");
        message[ZEMstring(message.asAssoc().begin()->key)] =
            c.fault == Fault::BrokenBlock ? wrong : peer.encrypt(wrong);
      }
    };
    const std::string log =
        failureAgainst([&](Descriptor socket) { ScriptedPeer(std::move(socket), tamper).run(); });
    EXPECT_EQ(lastExchange, c.exchange) << "nothing is sent after the fault";
    EXPECT_THAT(log, HasSubstr(c.message != nullptr ? c.message : ""));
  }
}

TEST_F(Negotiation, AnEchoIsNoPeer) {
  EXPECT_THAT(failureAgainst([](Descriptor socket) {
                for (std::string bytes; !(bytes = take(*socket)).empty();) put(*socket, bytes);
              }),
              HasSubstr("session key was reflected -- man-in-the-middle?"));
}

TEST_F(Negotiation, BrokenFramesFailPromptly) {
  for (const char* bytes : {"", "0000", "000000106162", "ffffffff", "00000000"}) {
    EXPECT_THAT(failureAgainst([&](Descriptor socket) {
                  take(*socket);
                  put(*socket, fromHex(bytes));
                }),
                HasSubstr("Could not receive initial announce data"));
  }
}

TEST_F(Negotiation, PublicDomainNeedsTheSamePassphrase) {
  EXPECT_FALSE(succeeds({}, ZEMarray::of({"public", "wrong"})));
  EXPECT_FALSE(succeeds({}, ZEMarray::of({"public"})));
  expectAllSlotsFree();
  EXPECT_TRUE(succeeds({}, ZEMarray::of({"public", "orbel-public"})));
  setenv("ORBEL_PUBLIC_PASSPHRASE", "local", 1);
  EXPECT_TRUE(succeeds({}, ZEMarray::of({"public", "local"})));
  unsetenv("ORBEL_PUBLIC_PASSPHRASE");
}

TEST_F(Negotiation, OtherDomainsReadTheirKeyFile) {
  setenv("ORBEL_ROOT", directory.c_str(), 1);
  std::filesystem::create_directory(directory + "/domains");
  const std::string iv(32, 'f');
  const std::pair<std::string, std::string> files[] = {
      {"lab", iv + "\nab\n"}, {"", iv + "\nab\n"}, {"short", iv + "\n"}, {"badiv", "xyz\nab\n"}};
  for (const auto& [domain, content] : files)
    std::ofstream(directory + "/domains/" + domain + ".key") << content;

  for (const std::string& domain :
       {std::string("lab.key\0", 8), {"../domains/lab"}, {""}, {"short"}, {"badiv"}, {"missing"}}) {
    EXPECT_THAT(
        failureAgainst([](Descriptor socket) { EXPECT_EQ(take(*socket), ""); }, ZEMarray::of({domain, "c"})),
        HasSubstr("no key material for domain "));
  }
  // The start of SHA-1 of "abc".
  EXPECT_EQ(domainKeys(ZEMstring("lab"), ZEMstring("c"))->announceKey, "a9993e364706816aba3e25717850c26c");
  EXPECT_TRUE(succeeds(ZEMarray::of({"lab", "c"}), ZEMarray::of({"lab", "c"})));
  EXPECT_FALSE(succeeds(ZEMarray::of({"lab", "c"}), ZEMarray::of({"lab", "d"})));
}

/// The free cipher slots, counted by taking them all for a moment.
size_t freeCiphers() {
  std::vector<CipherSlot> taken(kCipherSlots + 1);
  size_t count = 0;
  while (count < taken.size() &&
         (taken[count].reset(ZEMinitCipher(ZEMstring(std::string(32, '0')))), taken[count]))
    ++count;
  return count;
}

TEST_F(Negotiation, APeerHoldsNoSlotUntilItHasProvedItsKeys) {
  std::vector<size_t> whileAwaited;
  auto sockets = socketPair();
  ScriptedPeer peer(std::move(sockets.second), [&](auto&&...) { whileAwaited.push_back(freeCiphers()); });
  auto theirView = std::async(std::launch::async, [&] { return peer.run(); });
  ZEMconnection connection(oidNumbered(1), std::move(sockets.first), {});
  EXPECT_EQ(connection.establishConnection(), 0);
  theirView.get();
  // The peer holds one cipher slot of its own throughout; the connection takes its two for the last step.
  const std::vector<size_t> expected = {19, 19, 19, 19, 19, 17};
  EXPECT_EQ(whileAwaited, expected);
  EXPECT_EQ(freeCiphers(), kCipherSlots - 3);
}

TEST_F(Negotiation, APeerWithoutRoomIsNotToldThatItIsIn) {
  // Without a slot left for the peer, and with its place refused by the one who asks.
  for (const bool slotsLeft : {false, true}) {
    SCOPED_TRACE(slotsLeft ? "place refused" : "no slot");
    // The peer takes the last one.
    std::vector<CipherSlot> others(slotsLeft ? 0 : kCipherSlots - 1);
    for (CipherSlot& slot : others) slot.reset(ZEMinitCipher(ZEMstring(std::string(32, '0'))));
    int exchanges = 0;
    auto sockets = socketPair();
    ScriptedPeer peer(std::move(sockets.second), [&](int exchange, auto&&...) { exchanges = exchange + 1; });
    auto theirView = std::async(std::launch::async, [&] { return peer.run(); });
    ZEMconnection connection(oidNumbered(1), std::move(sockets.first), {});
    std::vector<size_t> freeWhenAsked;
    const std::string log = stderrOf([&] {
      EXPECT_EQ(connection.negotiateKey([&] {
        freeWhenAsked.push_back(freeCiphers());
        return false;
      }),
                -1);
      connection.hangUp();
    });
    EXPECT_TRUE(theirView.get().isNil());
    EXPECT_EQ(exchanges, 5) << "every step but the OID vectors";
    // Asked with the place held: the peer's slot and the connection's two are taken.
    EXPECT_EQ(freeWhenAsked, slotsLeft ? std::vector<size_t>{kCipherSlots - 3} : std::vector<size_t>{});
    EXPECT_EQ(log.find("Could not take the cipher and key slots of the session") != std::string::npos,
              !slotsLeft);
    EXPECT_THAT(log, ::testing::Not(HasSubstr("decrypt")));
    others.clear();
    EXPECT_EQ(freeCiphers(), kCipherSlots - 1) << "the peer's own is left";
  }
}

TEST_F(Negotiation, TheEleventhConnectionIsRefused) {
  while (ends.size() < 10) ASSERT_TRUE(succeeds());
  EXPECT_THAT(stderrOf([&] { EXPECT_FALSE(succeeds()); }),
              HasSubstr("Could not take the cipher and key slots of the session"));
  ends.pop_front();
  ends.pop_front();
  EXPECT_TRUE(succeeds());
}

}  // namespace
}  // namespace orbel::test
