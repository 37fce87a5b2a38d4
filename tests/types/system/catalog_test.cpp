#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/ScratchDirectory.h"
#include "types/system/ZEMnlmCatalog.h"
#include "types/system/catalog_reader.h"
#include "types/system/search_path.h"
#include "types/values.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::vector<std::string> texts(const ZEMarray& array) {
  std::vector<std::string> result;
  for (const auto& element : array) result.emplace_back(element.value.asString().view());
  return result;
}

TEST(CatalogReader, ReadsBothStyles) {
  using Entries = std::map<std::string, std::string>;
  const std::string longest(4095, 'x');
  const struct {
    std::string file;
    Entries entries;
    std::string report = "";
  } cases[] = {
      {"# note\ndomain \"d\" rest\nmsgid \"usage\"\nmsgstr \"use $1 so\"\n", {{"usage", "use $1 so"}}},
      {"key \"old\"\r\nkey\t\"a text\"", {{"key", "a text"}}},
      {"a b\n# comment\nc \"d\"\n# tokens\n", {{"a", "b"}, {"c", "d"}, {"#", "tokens"}}},
      {"k \"q\\\"\\n\\t\\r jo\\\r\nined\"\nl a\"b c\nlast dropped",
       {{"k", "q\"\n\t\r joined"}, {"l", "ab c"}}},
      {"msgid domain msgstr msgid\n$ plain again\nc d\n", {{"domain", "msgid"}, {"c", "d"}}},
      {"msgid a wrong\nb msgstr c\n", {{"b", "c"}}, "illegal Uniforum-style file, field=wrong\n"},
      {"a " + longest + "\nb " + longest + "y\nc d\n",
       {{"a", longest}},
       "NLM token too long, exceeds 4096\n"},
      {longest + "\\n", {}, "escaped NLM token too long, exceeds 4096\n"},
  };
  for (const auto& [file, entries, report] : cases) {
    std::istringstream in(file);
    ZEMassoc table;
    CaptureStderr();
    EXPECT_EQ(orbel::readCatalog(in, table), report.find("too long") == std::string::npos);
    EXPECT_EQ(GetCapturedStderr(), report);
    Entries read;
    for (const ZEMassocEntry& entry : table) read.emplace(entry.key.view(), entry.value.asString().view());
    EXPECT_EQ(read, entries);
  }
}

TEST(SearchPath, KeepsTheColonOfAShortElement) {
  EXPECT_THAT(texts(ZEMsplitSearchPath(ZEMstring("C:\\x;/usr:/opt"))), ElementsAre("C:/x", "/usr", "/opt"));
  EXPECT_THAT(texts(ZEMsplitSearchPath(ZEMstring(";.:/a;;b;"))), ElementsAre("", ".:/a", "", "b"));
}

TEST(MessageValues, CompareKeysAndArraysButNotTheWord) {
  const ZEMnlm message("text", {1}, "id", "domain");
  const ZEMnlm twin("text", {1}, "id", "domain");
  twin->word = 9;
  EXPECT_TRUE(*message == *twin);
  for (const ZEMnlm& other :
       {ZEMnlm("other", {1}, "id", "domain"), ZEMnlm("text", {2}, "id", "domain"),
        ZEMnlm("text", {1}, "", "domain"), ZEMnlm("text", {1}, "id"), ZEMnlm(new ZEMnlmStorage)}) {
    EXPECT_FALSE(*message == *other);
  }
  twin->secondArray.append(1);
  EXPECT_FALSE(*message == *twin);
}

TEST(MessageValues, TakeTheDefaultDomainOfTheirTime) {
  setenv("TEXTDOMAIN", "fromEnvironment", 1);
  ZEMsetMessageDefaults("given", nullptr);
  const ZEMnlm early("text", {}, "", "");
  ZEMsetMessageDefaults(nullptr, nullptr);
  EXPECT_EQ(early->key->domain.view(), "given");
  EXPECT_TRUE(early->key->messageId.isNil());
  EXPECT_EQ(ZEMnlmKey("text", 0, nullptr).domain.view(), "fromEnvironment");
}

/// Runs in an empty directory, with every place of the search path below it.
class Catalogs : public testing::Test {
 protected:
  Catalogs() {
    std::filesystem::current_path(scratch_.path());
    setenv("ORBEL_NLSPATH", "first;second", 1);
    setenv("NLSPATH", "third", 1);
    setenv("HOME", "home", 1);
    setenv("ORBEL_ROOT", "root", 1);
    ZEMsetMessageDefaults("-", "de");
  }
  ~Catalogs() override { std::filesystem::current_path(start_); }

  static void write(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  static std::string fileOf(const std::string& domain, const std::string& locale = "de") {
    const auto path = ZEMfindCatalogFile(ZEMnlmCatalog(ZEMstring(domain), ZEMstring(locale)));
    return path ? path->c_str() : "none";
  }

 private:
  const std::filesystem::path start_ = std::filesystem::current_path();
  orbel::test::ScratchDirectory scratch_;
};

TEST_F(Catalogs, AreSoughtByNameAndThenByDirectory) {
  for (const char* name : {"/app", "/app-C.nlmcat", "/app-de.nlmcat"}) {
    for (const std::string directory :
         {"root/NLMcatalogs", "home/.orbel/NLMcatalogs", ".", "third", "second", "first"}) {
      write(directory + name, "");
      EXPECT_EQ(fileOf("app"), directory + name);
    }
  }
}

TEST_F(Catalogs, HomeFallsBackToDriveAndPath) {
  unsetenv("HOME");
  setenv("HOMEDRIVE", "drive", 1);
  setenv("HOMEPATH", "\\me", 1);
  write("drive/me/.orbel/NLMcatalogs/app", "");
  EXPECT_EQ(fileOf("app"), "drive\\me/.orbel/NLMcatalogs/app");
}

TEST_F(Catalogs, AHostileNameFindsNoFile) {
  write("first/app", "");
  write("./x", "");
  ASSERT_EQ(mkfifo("pipe", S_IRWXU), 0);
  for (const std::string& domain : {"../x"s, "..\\x"s, "x\0"s, "pipe"s, "first"s})
    EXPECT_EQ(fileOf(domain), "none");
  EXPECT_EQ(fileOf("app", "../de"), "none");
  EXPECT_EQ(fileOf("app", std::string(445, 'l')), "first/app");
  EXPECT_EQ(fileOf("app", std::string(446, 'l')), "none");
}

TEST_F(Catalogs, TranslateByIdOrTextOnceTheFileExists) {
  const ZEMnlm byId("Usage", {}, "usage", "late");
  const ZEMnlmKey byNumber("Usage", 7, "late");
  EXPECT_EQ(byId->translate().view(), "Usage");
  write("first/late-de.nlmcat", "usage Aufruf\nUsage Gebrauch\n7 sieben\n");
  write("first/late-C.nlmcat", "usage Synopsis\n");
  EXPECT_EQ(byId->translate().view(), "Aufruf");
  EXPECT_EQ(ZEMtranslate(byNumber, nullptr).view(), "Gebrauch");
  const ZEMstring french("fr");
  EXPECT_EQ(byId->translate(&french).view(), "Synopsis");
  EXPECT_EQ(ZEMtranslate(byNumber, &french).view(), "Usage");

  std::filesystem::remove_all("first");
  ZEMnlmCatalog* const loaded = ZEMfindCatalog(ZEMstring("late"), ZEMstring("de"));
  EXPECT_EQ(loaded->lookup(ZEMstring("usage")), &byId->translate());
  EXPECT_EQ(loaded->lookup(ZEMstring("absent")), nullptr);
}

TEST_F(Catalogs, ThreadsShareOneLoad) {
  write("first/shared-C.nlmcat", "key text\n");
  std::array<const ZEMstring*, 4> results{};
  std::vector<std::thread> threads;
  for (const ZEMstring*& result : results) {
    threads.emplace_back([&result] { result = &ZEMnlm("key", {}, nullptr, "shared")->translate(); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(results, testing::Each(results[0]));
  EXPECT_EQ(results[0]->view(), "text");
}

TEST_F(Catalogs, DirectoriesAreListedAndSearched) {
  write("a/b/file", "");
  int error = -1;
  EXPECT_THAT(texts(ZEMlistDirectory(ZEMstring("a\\b"), &error).value()),
              UnorderedElementsAre(".", "..", "file"));
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(ZEMlistDirectory(ZEMstring("missing"), &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(ZEMfindFileOnPath(ZEMstring("b"), ZEMstring("missing:a")).value().view(), "a/b");
}

}  // namespace
