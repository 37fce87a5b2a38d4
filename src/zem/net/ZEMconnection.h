#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "types/encoding/ZEMencode.h"
#include "types/values/ZEMoid.h"
#include "types/values/ZEMtype.h"
#include "zem/net/ZEMioDescriptor.h"
#include "zem/net/cipher_slots.h"
#include "zem/net/frames.h"

/// One encrypted connection that carries whole values; docs/formats.md has the wire form. The program
/// must have called ZEMregisterEncodings. Once the connection is established, one thread may send while
/// another receives.
///
/// Operations give 0 or -1, and an optional `error` receives that of a failed descriptor operation. After
/// a failure to transfer, the connection is good only for being destroyed.
///
/// Credentials are nil, for the domain "public" with its default pass phrase, or the array
/// [domain, pass phrase]. What is not a string counts as empty.
class ZEMconnection {
 public:
  /// The longest frame taken before the peer has proved its keys: far more than the announce, the largest of
  /// those frames, needs, so that bytes that no key vouches for cost little.
  static constexpr uint32_t kNegotiationFrameBytes = 4096;

  /// A peer that has not completed the negotiation by then is given up, so that it holds nothing for longer.
  static constexpr std::chrono::seconds kNegotiationLimit{5};

  /// The connecting end, which opens nothing yet. It receives through ZEMwaitForIO, and so runs the
  /// handlers of the process's other registrations while it waits.
  ZEMconnection(const ZEMoid& ownOID, const ZEMstring& url, const ZEMtype& givenCredentials);

  /// Takes over an open descriptor, such as an accepted one. It waits on that descriptor alone, so it can
  /// be served by threads of its own beside a main loop.
  ZEMconnection(const ZEMoid& ownOID, std::unique_ptr<ZEMioDescriptor> open, const ZEMtype& givenCredentials);

  /// Opens the destination, unless there is a descriptor, and negotiates. A failed opening gives its error.
  [[nodiscard]] int establishConnection();

  /// Agrees session keys with the peer, which does the same, and learns its OIDs, within kNegotiationLimit.
  /// Until the peer has proved its keys the connection holds no slot, so a silent peer holds none. Then,
  /// before the last step tells the peer that it is in, it takes the two cipher slots and two key slots that
  /// it keeps, and asks `onPlaceTaken`, from this thread, whether the peer may have the place; when the
  /// slots cannot be had, it says so and sends nothing more, and when the place is refused it sends nothing
  /// more either, so a peer over the limit is refused as a failed negotiation. After any failure it holds
  /// no slot.
  [[nodiscard]] int negotiateKey(const std::function<bool()>& onPlaceTaken = {});

  /// Writes nothing for a value that cannot be encoded, and logs an ERROR that says so.
  [[nodiscard]] int sendMessage(const ZEMtype& value, int32_t* error = nullptr);

  /// A stop request ends the wait for a message, but not the wait for the rest of one. A message that the
  /// memory at hand cannot hold fails with ENOMEM, but is read through, and `value` is then what
  /// decodeAbridged makes of it, or is left as it was.
  [[nodiscard]] int receiveMessage(ZEMtype& value, int32_t* error = nullptr);

  /// The body of the next frame, as it arrived.
  std::optional<ZEMstring> receiveString(int32_t* error = nullptr);

  /// From any thread: makes the transfers under way, and all later ones, fail. The descriptor's number
  /// stays open until the connection is destroyed.
  void hangUp();

  void releaseSlots();

  // A value and its plaintext: the version word and the encoding.
  std::optional<ZEMstring> encodeMessage(const ZEMtype& value) const;
  static std::unique_ptr<ZEMtype> decodeMessage(const ZEMstring& plaintext);

  // With the connection's present slots; none when they refuse.
  std::optional<ZEMstring> encrypt(const ZEMstring& plain) const;
  std::optional<ZEMstring> decrypt(const ZEMstring& encrypted) const;

  std::unique_ptr<ZEMioDescriptor> descriptor;
  const ZEMstring destination;
  const ZEMstring passphrase;
  const ZEMtype credentials;

  /// Sent to the peer as both elements of the OID vector.
  const ZEMoid apiOID;

  // The elements of the peer's OID vector, which may be of any type. Clients register with the second.
  ZEMtype remoteOID;
  ZEMtype remoteServiceOID;

  const uint32_t encodingVersion = kPlainEncoding;
  orbel::CipherSlot encryptCipher;
  orbel::KeySlot encryptKey;
  orbel::CipherSlot decryptCipher;
  orbel::KeySlot decryptKey;

  /// The login name of the process's real user; empty when it has none.
  const ZEMstring userName;
  const ZEMstring domain;

 private:
  /// Reads through the rest of a body that receiveMessage could not hold: ENOMEM, or the error that lost
  /// the connection.
  int32_t receiveUnheld(ZEMtype& value, orbel::UnheldBody&& unheld);

  orbel::FrameWait wait_ = orbel::FrameWait::SelectTable;
  /// Those of the negotiation while it runs.
  orbel::FrameLimits frameLimits_;
};

/// Writes `body` as one frame, as it is.
[[nodiscard]] int ZEMconnectionSendFrame(ZEMconnection& connection, std::string_view body,
                                         int32_t* error = nullptr);
