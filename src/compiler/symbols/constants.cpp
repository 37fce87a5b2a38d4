#include "compiler/symbols/constants.h"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <unordered_map>

#include "compiler/diagnostics.h"
#include "types/values/ZEMfixed.h"

namespace {

struct ConstantTable {
  ZEMarray values;
  std::unordered_map<std::string, uint32_t> subscripts;
  std::unordered_map<uint32_t, ConstSymbol*> literalSymbols;
  size_t limit = std::numeric_limits<size_t>::max();
};

ConstantTable table;

/// Equal for two constants exactly when one can stand for the other.
std::string identityOf(const ZEMtype& value) {
  std::string identity(1, static_cast<char>(value.type));
  if (value.isString()) return identity += value.asString().view();
  if (value.type == ZEM_FIXED) return identity += value.asFixed()->fullText();
  if (!value.isNumeric()) return identity;
  const bool wide = value.type == ZEM_INT64 || value.type == ZEM_UINT64 || value.type == ZEM_DOUBLE;
  return identity += std::to_string(wide ? value.value.ui64 : value.value.ui);
}

}  // namespace

uint32_t addConstant(const ZEMtype& value, const ParseLocation& place) {
  const auto [entry, isNew] = table.subscripts.try_emplace(identityOf(value), table.values.size());
  if (!isNew) return entry->second;
  table.values.append(value);
  if (table.values.size() == table.limit + 1) reportLimitPassed("too many constants", place);
  return entry->second;
}

const ZEMtype& constantAt(uint32_t subscript) {
  if (subscript >= table.values.size()) {
    std::cerr << "internal error:  constant subscript " << subscript << " total=" << table.values.size()
              << '\n';
    std::abort();
  }
  return constantValues()[subscript];
}

const ZEMarray& constantValues() { return table.values; }

namespace orbel {

ConstSymbol* literalSymbol(const ZEMtype& value, const ParseLocation& place) {
  const uint32_t subscript = addConstant(value, place);
  ConstSymbol*& symbol = table.literalSymbols[subscript];
  if (!symbol) symbol = newSymbol<ConstSymbol>("Constant[" + std::to_string(subscript) + "]", subscript);
  return symbol;
}

void limitConstants(size_t most) { table.limit = most; }

void clearConstants() { table = ConstantTable(); }

}  // namespace orbel
