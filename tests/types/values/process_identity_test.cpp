#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "support/value_testing.h"
#include "types/values.h"
#include "types/values/ZEMprocessIdentity.h"
#include "types/values/ZEMprofileRecord.h"

namespace {

ZEMtype published(const char* name) {
  ZEMtype value;
  return ZEMprofileValue(value, name);
}

TEST(ProcessIdentity, PublishesItsOriginAndTheBuild) {
  const ZEMprocessIdentity& identity = processIdentity();
  const auto [start, process, host] = identity.originWords();
  EXPECT_EQ(start, identity.bootMilliseconds % (uint64_t{1} << 31));
  EXPECT_EQ(process, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(host, ZEMhash(identity.hostName));
  const std::pair<const char*, ZEMtype> records[] = {
      {"processID", process},      {"bootTime", uint64_t{start}}, {"hostName", identity.hostName},
      {"orbel_major_version", 8U}, {"orbel_minor_version", 2U},   {"orbel_release_version", 2U},
      {"orbel_os", "Linux"},       {"orbel_cpu", "amd64"}};
  for (const auto& [name, value] : records) {
    EXPECT_EQ(published(name), value) << name;
    EXPECT_EQ(published(name).type, value.type) << name;
  }
}

TEST(ProcessIdentity, RecordsIgnoreAssignmentButFollowTheClock) {
  for (ZEMprofileRecord* record = profileRecords; record != nullptr; record = record->next) {
    const std::string_view name = record->name();
    if (name != "processID" && name != "hostName") continue;
    const ZEMtype before = record->value();
    record->assign(5);
    EXPECT_EQ(record->value(), before) << name;
  }
  while (millisecondsSinceStart() < 2) sched_yield();
  EXPECT_GE(published("millisecondsUp").value.ui64, 2U);
  EXPECT_GT(published("elapsedCPUticks").value.ui64, 0U);
}

TEST(ProcessIdentity, TakesALongHostNameFromTheEnvironment) {
  // This style starts the program afresh, so the child makes an identity of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("ORBEL_HOSTNAME", std::string(300, 'h').c_str(), 1);
  EXPECT_EXIT(std::_Exit(processIdentity().hostName.view() == std::string(255, 'h') &&
                         std::string(255, 'h').starts_with(published("hostName").asString().view())),
              testing::ExitedWithCode(1), "");
  unsetenv("ORBEL_HOSTNAME");
}

TEST(ProcessIdentity, NamesTheRealUser) {
  const passwd* const entry = getpwuid(getuid());
  EXPECT_EQ(ZEMprocessUserName(), entry != nullptr ? std::optional(ZEMstring(entry->pw_name)) : std::nullopt);
}

}  // namespace
