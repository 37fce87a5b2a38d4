// The debugging descriptions of symbols and trees, which no option of the compiler prints.

#include <gtest/gtest.h>

#include <sstream>

#include "compiler/symbols/Scope.h"
#include "compiler/symbols/constants.h"
#include "compiler/tree/statements.h"

using namespace orbel;

namespace {

class Listing : public testing::Test {
 protected:
  Listing() { openScope(newSymbol("body"), ScopeKind::Method, TypeModifier::LocalVariable); }
  ~Listing() override {
    releaseTree();
    destroyAllScopes();
    clearConstants();
  }

  static exprNode* variable(const char* name, uint32_t type) {
    Symbol* const symbol = newSymbol(name);
    declareVariables(type, symbol);
    return newNode<getAddress>(symbol);
  }

  static std::string printed(const ParseLocation& symbol) {
    std::ostringstream text;
    symbol.print(text);
    return text.str();
  }
};

TEST_F(Listing, DescribesSymbols) {
  EXPECT_EQ(printed(*variable("x", ZEM_INT32)->symbol),
            "qal2c:0:\t\ttype=int32 (1), typeModifier=3 (local variablex)\n");
  EXPECT_EQ(printed(ClassSymbol("Geo", "Point", 2)),
            "qal2c:0:\t\ttype=any (14), typeModifier=7 (class name)\n"
            "\tName Space=Geo, className=Point, versionID=2, uniqueBaseClass=0\n");
  EXPECT_EQ(printed(ThreadSymbol("n", ZEM_STRING | kOptionalBit, Register::Argument, 3)),
            "qal2c:0:\t\ttype=string (262), typeModifier=10 (predefined stack symbol)\nsymbol=argv[3]\n");
}

TEST_F(Listing, SymbolsOfOneNameDifferInWhatTheirKindAdds) {
  EXPECT_TRUE(ClassSymbol("Geo", "Point", 2).equals(ClassSymbol("Geo", "Point", 2)));
  EXPECT_FALSE(ClassSymbol("Geo", "Point", 2).equals(ClassSymbol("Geo", "Point", 3)));
  EXPECT_FALSE(ConstSymbol("k", addConstant(1)).equals(ConstSymbol("k", addConstant(2))));
  EXPECT_FALSE(MethodSymbol("m").equals(Symbol("m")));
}

TEST_F(Listing, ShowsALoopWithItsPositions) {
  exprNode* const condition = variable("x", ZEM_INT32);
  auto* const loop =
      newNode<doLoop>(condition, newNode<storeOperation>(variable("y", ZEM_INT32), variable("z", ZEM_INT32)));
  int32_t counter = 0;
  loop->numberCodePositions(counter);

  std::ostringstream text;
  loop->listNode(text, true);
  EXPECT_EQ(text.str(),
            "before block\n"
            "qal2c:0:\t 0\tBLOCK-BOUNDARY\tTop of DO loop\n"
            "2\tAddress\ty\n"
            "1\tAddress\tz\n"
            "y STORE := z \n"
            "3\topCode=515\n"
            "before block\nqal2c:0:\t 3\tBLOCK-BOUNDARY\tBottom of DO loop body\ndone with block\n"
            "4\topCode=515\n"
            "4\tAddress\tx\n"
            "5\tJMPNZ x\t0\tto Top of DO loop\n"
            "6\topCode=515\n"
            "before block\nqal2c:0:\t 6\tBLOCK-BOUNDARY\tEnd of DO Loop\ndone with block\n"
            "done with block\n");
}

}  // namespace
