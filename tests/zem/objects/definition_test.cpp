#include "zem/objects/definition.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/environment.h"
#include "support/value_testing.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/objects/ZEMnamespace.h"
#include "zem/objects/interned_names.h"

namespace {

using orbel::test::counter;

constexpr uint32_t kOneInt32 = 0x1FFFFFFF;
constexpr uint32_t kOneString = 0x6FFFFFFF;
constexpr uint32_t kFirstArgument = 0xF0000000;

ZEMclass* define(const char* nameSpace, const char* name, uint32_t version, int32_t* error = nullptr) {
  return ZEMdefineNewClass(nameSpace, name, version, 16, false, error, nullptr, nullptr);
}

ZEMmethodDefinition row(const char* nameSpace, const char* className, const char* method,
                        uint32_t signature = 0, uint32_t mask = 0) {
  return {nameSpace, className,         1,  method,  signature, mask,
          40,        ZEM_INVOKE_DIRECT, {}, nullptr, nullptr,   nullptr};
}

TEST(Classes, CollidingNamesGetConsecutiveKeys) {
  const ZEMclass* first = define("Keys", "af", 1);
  const ZEMclass* second = define("Keys", "ba", 1);
  const ZEMclass* third = define("Keys", "af", 2);
  EXPECT_EQ(first->key, 1302U);
  EXPECT_EQ(second->key, 1303U);
  EXPECT_EQ(third->key, 1304U);
  EXPECT_EQ(first->nameSpace->findClass("ba", 0), second);
  EXPECT_EQ(first->nameSpace->findClass("af", 2), third);
}

TEST(Classes, VersionZeroIsItselfOrElseTheNewest) {
  ZEMclass* three = define("Versions", "A", 3);
  define("Versions", "A", 1);
  EXPECT_EQ(three->nameSpace->findClass("A", 0), three);
  EXPECT_EQ(three->nameSpace->findClass("A", 2), nullptr);

  int32_t error = 0;
  EXPECT_EQ(define("Versions", "A", 0, &error), three);
  EXPECT_EQ(error, 200);

  ZEMclass* zero = define("Versions", "B", 0, &error);
  EXPECT_EQ(error, 0);
  define("Versions", "B", 7);
  EXPECT_EQ(zero->nameSpace->findClass("B", 0), zero);
}

TEST(Classes, TheSearchListDecidesBetweenNameSpaces) {
  const ZEMclass* early = define("Early", "Twin", 1);
  const ZEMclass* late = define("Late", "Twin", 1);
  define("", "Hidden", 1);
  const ZEMstring lateName("Late");
  const ZEMstring missing("Missing");
  EXPECT_EQ(findClass("Twin", 0), early);
  EXPECT_EQ(findClass("Twin", 0, &lateName), late);
  EXPECT_EQ(findClass("Twin", 0, &missing), nullptr);
  EXPECT_EQ(findClass("Hidden", 0), nullptr);

  int32_t error = 0;
  EXPECT_EQ(lookupNameSpace(missing, &error), nullptr);
  EXPECT_EQ(error, 201);

  EXPECT_EQ(setNameSpaceSearchList(ZEMarray::of({"Late"})), -2);
  EXPECT_EQ(setNameSpaceSearchList(ZEMarray::of({"Standard", 5})), -1);
  EXPECT_EQ(findClass("Twin", 0), early);
  EXPECT_EQ(setNameSpaceSearchList(ZEMarray::of({"Late", "Standard"})), 0);
  EXPECT_EQ(findClass("Twin", 0), late);
}

TEST(Classes, TwinsInTwoNameSpacesNeverShareAnInstanceNumber) {
  ZEMclass* left = define("Left", "Numbered", 1);
  ZEMclass* right = define("Right", "Numbered", 1);
  EXPECT_EQ(left->nextInstanceNumber(), 1U);
  EXPECT_EQ(right->nextInstanceNumber(), 2U);
  EXPECT_EQ(define("Left", "Numbered", 2)->nextInstanceNumber(), 1U);
  EXPECT_EQ(right->instanceCount(), 1U);
}

TEST(Classes, ASecondRegistrationMustHaveTheSameLayout) {
  const ZEMinstanceVarDescr layout[] = {{"n", ZEM_INT32, ZEM_ANY}, {nullptr, 0, 0}};
  const ZEMinstanceVarDescr renamed[] = {{"m", ZEM_INT32, ZEM_ANY}, {nullptr, 0, 0}};
  const ZEMinstanceVarDescr retyped[] = {{"n", ZEM_INT32, ZEM_INT32}, {nullptr, 0, 0}};
  ZEMclass* record = define("Twice", "C", 1);
  ASSERT_EQ(record->setStorageDescription(layout), 0);

  for (const ZEMinstanceVarDescr* other : {renamed, retyped, layout + 1}) {
    ASSERT_EQ(define("Twice", "C", 1), record);
    EXPECT_EQ(record->setStorageDescription(other), -1);
    EXPECT_EQ(record->inheritFromClass("Twice", "Base", 1, false), -1);
    EXPECT_EQ(ZEMdefineNewMethod(row("Twice", "C", "m")), 200);
  }
  EXPECT_EQ(record->lookupMethod("m"), nullptr);
  EXPECT_EQ(record->getAttributes()[0]["name"], "n");

  define("Twice", "C", 1);
  EXPECT_EQ(record->setStorageDescription(ZEMarray::of({ZEMarray::of({"n", 1U, 14})})), 1);
  EXPECT_EQ(ZEMdefineNewMethod(row("Twice", "C", "m")), 0);
}

TEST(Methods, NeedTheirNameSpaceAndClass) {
  EXPECT_EQ(ZEMdefineNewMethod(row("Later", "C", "m")), 201);
  define("Later", "Other", 1);
  EXPECT_EQ(ZEMdefineNewMethod(row("Later", "C", "m")), 203);
  define("Later", "C", 1);
  EXPECT_EQ(ZEMdefineNewMethod(row("Later", "C", "m")), 0);
}

TEST(Methods, AreFoundByPlainAndExactQualifiedName) {
  const ZEMclass* record = define("Lookup", "Account", 1);
  for (const char* name : {"af", "ba", "af"})
    ASSERT_EQ(ZEMdefineNewMethod(row("Lookup", "Account", name)), 0);

  for (const std::string name : {"af", "ba"}) {
    const ZEMmethod* method = record->lookupMethod(ZEMstring(name), 1302);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->name.view(), name);
    EXPECT_EQ(record->lookupMethod(ZEMstring("Account:" + name)), method);
  }
  for (const char* name : {"Account.af", "Account:afx", "Other:af", "a", ""}) {
    EXPECT_EQ(record->lookupMethod(name, ZEMhash(ZEMstring("Account:af"))), nullptr) << name;
  }
}

TEST(Methods, TheLastRowIsTriedFirstAndCounted) {
  const ZEMclass* record = define("Rows", "C", 1);
  ZEMdefineNewMethod(row("Rows", "C", "m", kOneString, kFirstArgument));
  ZEMdefineNewMethod(row("Rows", "C", "m"));
  ZEMdefineNewMethod(row("Rows", "C", "m", kOneInt32, kFirstArgument));
  EXPECT_EQ(record->lookupAlternative(kOneInt32, "m")->signature, kOneInt32);
  EXPECT_EQ(record->lookupAlternative(kOneString, "m")->anyMask, 0U);
  record->lookupMethod("m")->matchAlternative(kOneInt32);

  ZEMtype described = ZEMassoc();
  record->describeMethods(described);
  const ZEMarray& rows = described["m"].asArray();
  EXPECT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[1]["totalInvocations"], 1U);
  EXPECT_EQ(rows[3]["totalInvocations"], 0U);
  EXPECT_EQ(rows[3]["signature"], kOneString);
  EXPECT_EQ(rows[3]["totalTicks"].type, ZEM_INT64);
}

TEST(Methods, ACopiedAlternativeOwnsItsCodeAndMergesIntoANamesake) {
  ZEMclass* record = define("Merge", "C", 1);
  ZEMmethodDefinition interpreted = row("Merge", "C", "m");
  interpreted.invocationMode = ZEM_INVOKE_QAL2_INTERPRET;
  interpreted.entry.code = new ZEMtype("code");
  ASSERT_EQ(ZEMdefineNewMethod(interpreted), 0);
  ZEMinvocationData* original = record->lookupAlternative(0, "m");

  record->insertMethod("m", new ZEMmethod("m", std::make_unique<ZEMinvocationData>(*original)));
  const ZEMinvocationData* copy = record->lookupMethod("m")->alternatives;
  EXPECT_EQ(copy->next, original);
  EXPECT_EQ(copy->method, original->method);
  EXPECT_EQ(copy->totalInvocations, 0U);
  EXPECT_NE(copy->entry.code, original->entry.code);
  EXPECT_EQ(*copy->entry.code, "code");

  auto* frame = static_cast<ZEMtype*>(copy->allocateFrame(copy));
  EXPECT_TRUE(frame[1].isNil());
  frame[1] = "released with the frame";
  copy->freeFrame(copy, frame);
}

TEST(NameSpaces, TakeTheirClassesAndMethodsWithThem) {
  const auto totals = [] {
    return std::array{counter("classTotal"), counter("methodTotal"), counter("alternativeMethodTotal")};
  };
  releaseNameSpaces();
  define("Doomed", "C", 1);
  for (const char* name : {"a", "a", "a", "b"}) ZEMdefineNewMethod(row("Doomed", "C", name));
  EXPECT_EQ(totals(), (std::array{1U, 2U, 2U}));

  releaseNameSpaces();
  EXPECT_EQ(totals(), (std::array{0U, 0U, 0U}));
  EXPECT_EQ(ZEMdefineNewMethod(row("Doomed", "C", "a")), 201);
}

TEST(InternedNames, AreSharedUnlessNoShareIsSet) {
  const ZEMstring* entry = ZEMinternName("shared");
  EXPECT_EQ(ZEMinternName(ZEMstring("shared")), entry);
  EXPECT_EQ(ZEMinternName("shared name", 6), entry);
  noShare = true;
  EXPECT_NE(ZEMinternName(ZEMstring("shared")), entry);
  EXPECT_EQ(ZEMinternName("shared"), entry);
  noShare = false;
}

int answer(ZEMthread*, ZEMtype& result) {
  result = 42;
  return ZEM_BUILTIN_DONE;
}

int subtract(ZEMthread*, ZEMtype& result, const ZEMtype& left, const ZEMtype& right) {
  result = left - right;
  return ZEM_BUILTIN_YIELDED;
}

TEST(Builtins, TheLatestRegistrationIsCalledWithItsArguments) {
  registerBuiltin("compute", answer);
  registerBuiltin("compute", subtract);
  EXPECT_EQ(findBuiltinFunction("comput"), nullptr);
  const ZEMbuiltinNode* node = findBuiltinFunction("compute");
  ASSERT_EQ(node->argumentCount, 2U);

  const ZEMtype nine = 9;
  const ZEMtype four = 4;
  const ZEMtype* arguments[] = {&nine, &four};
  ZEMtype result;
  EXPECT_EQ(node->call(nullptr, result, arguments), 2);
  EXPECT_EQ(result, 5);
}

}  // namespace
