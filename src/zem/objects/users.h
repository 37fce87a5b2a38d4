#pragma once

// The registry of users. Every thread acts for one, and holds its user ID: a binary string of the four
// bytes of the user's random key. All of this is safe to call from any kernel thread.

#include <cstdint>
#include <string>

#include "types/values/ZEMtype.h"

class ZEMthread;

/// A registered user. The record never changes, and lasts until clearUserRegistry.
class ZEMuserRecord {
 public:
  /// Verifies the password, of which only a salted digest is kept.
  ZEMuserRecord(uint32_t userKey, const ZEMstring& userName, const ZEMstring& password);

  /// An unverified user with the empty password.
  ZEMuserRecord(uint32_t userKey, const ZEMstring& userName);

  /// Takes the same time wherever a wrong password differs.
  bool hasPassword(const ZEMstring& password) const;

  const ZEMstring name;
  const uint32_t key;
  const bool valid;  ///< the password was the boot secret, or the system's for that name

 private:
  std::string digestOf(const ZEMstring& password) const;

  const ZEMstring salt_;
  const std::string digest_;
};

/// "SystemBoot", the user that creates the first objects.
const ZEMstring& bootUserName();

/// "defaultUser", the ACL entry for every user without one of their own.
const ZEMstring& defaultUserName();

/// Draws the boot user's password and hands it out, once; later calls give -1.
int32_t setupBootUser(ZEMstring& name, ZEMstring& password);

/// The user of that name and password, registered if need be. Null when the name has another password, or
/// when a new user cannot be verified; a name that begins with '#' needs no verifying.
const ZEMuserRecord* registerUser(const ZEMstring& name, const ZEMstring& password);

/// Null, with a warning, for an unknown ID. Takes no lock for a user who was asked for lately.
const ZEMuserRecord* findRegisteredUser(const ZEMstring& userID);

const ZEMuserRecord* findUserByName(const ZEMstring& name);

/// The user for whom the thread acts; null, with a log record, when it has none.
const ZEMuserRecord* userKeyOfThread(const ZEMthread* thread);

/// Makes the thread act for that user; with an empty password `name` is a user ID. Gives 1 for a verified
/// user, 0 for an unverified one, and -1 when the thread keeps the user that it had.
int32_t setThreadUser(ZEMthread* thread, const ZEMstring& name, const ZEMstring& password);

/// 1 for the boot user, and for everyone while `noACL` is set; else 0.
int32_t isPrivilegedThread(const ZEMthread* thread);

/// Destroys every record. No thread may be running.
void clearUserRegistry();

/// Built-in: gives the result of setThreadUser, and -1 for an empty password.
int becomeUser(ZEMthread* thread, ZEMtype& result, const ZEMtype& name, const ZEMtype& password);

/// Built-in: makes the thread act for a new anonymous user, whose name it gives.
int becomePseudoUser(ZEMthread* thread, ZEMtype& result, const ZEMtype& ignored);
