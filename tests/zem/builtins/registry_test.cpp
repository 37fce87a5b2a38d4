// What the runtime enters in the built-in list by itself, in a program that never boots an environment.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "types/operators/comparison.h"
#include "types/values/ZEMprofileRecord.h"
#include "zem/objects/ZEMbuiltinNode.h"

namespace {

constexpr std::pair<std::string_view, uint32_t> kRegistered[] = {
    {"createACLthatAllowsOthers", 1},
    {"createACLthatDisallowsOthers", 1},
    {"makeDefaultACL", 0},
    {"makePermitEveryoneACL", 0},
    {"addUserToACL", 3},
    {"createNewOIDthatOnlyAllowsOthers", 1},
    {"becomeUser", 2},
    {"becomePseudoUser", 1},
    {"ZEMshutdown", 0},
    {"yieldSlice", 0},
    {"oidIsExternal", 1},
    {"inCalledMethod", 0},
    {"registerService", 3},
    {"unregisterService", 2},
    {"lookupLocalService", 1},
    {"listRegisteredServices", 1},
    {"getGatewayObject", 1},
    {"lookupAddress", 1},
    {"dottedAddress", 1},
    {"sleepForSeconds", 1},
    {"getFileInfo", 1},
    {"unlinkFile", 1},
    {"removeDirectory", 1},
    {"renameFile", 2},
    {"makeDirectory", 1},
    {"listDirectory", 1},
    {"listInterfaces", 0},
    {"getSystemInfo", 0},
    {"getSystemInfoAttribute", 1},
    {"convertLocalRelativeTimeToAbsolute", 2},
    {"convertAbsoluteToLocalRelativeTime", 1},
    {"getLocalRelativeTime", 0},
    {"getRelativeMilliseconds", 0},
    {"getTicksSinceBoot", 0},
    {"rfc1123Date", 1},
    {"iso8601Date", 1},
    {"convertRFC1123date", 1},
    {"timeDifference", 2},
};

// A program registers these itself, if it wants them.
constexpr std::string_view kUnregistered[] = {
    "openDescriptor",  "closeIO",       "getIOhandle",      "acceptConnection",   "readBytes",
    "receiveDatagram", "writeBytes",    "sendDatagram",     "writeVectorOfBytes", "seekToOffset",
    "waitForRead",     "waitForWrite",  "getLocalAddress",  "getPeerAddress",     "getPendingError",
    "QALcreateObject", "ldLoadBuiltin", "setOidForwarding",
};

TEST(Registry, HoldsEveryBuiltinOfTheRuntimeWithItsCount) {
  for (const auto& [name, count] : kRegistered) {
    SCOPED_TRACE(name);
    const ZEMbuiltinNode* node = findBuiltinFunction(ZEMstring(name));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->argumentCount, count);
  }
  for (const std::string_view name : kUnregistered) {
    EXPECT_EQ(findBuiltinFunction(ZEMstring(name)), nullptr) << name;
  }
}

TEST(Registry, ReadCountersStartAtTheirDefaults) {
  const std::pair<std::string_view, uint32_t> cases[] = {
      {"IOmaxReadBuffer", 65536}, {"IOtruncReadBuffer", 0}, {"IOtruncReadDatagramBuffer", 0}};
  for (const auto& [name, expected] : cases) {
    ZEMtype value;
    EXPECT_TRUE(ZEMprofileValue(value, name) == expected) << name;
  }
}

}  // namespace
