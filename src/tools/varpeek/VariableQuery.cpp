#include "tools/varpeek/VariableQuery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/varpeek/typed_value.h"

namespace orbel {
namespace {

/// The room for a path and for a line.
constexpr size_t kTextRoom = 1024;

}  // namespace

FilterWord::FilterWord(const char* word) : name(word) {
  if (const char* equals = std::strchr(word, '='); equals != nullptr) {
    name = std::string_view(word, equals);
    value = equals + 1;
  }
}

bool QuerySettings::assigns() const {
  return std::any_of(filters.begin(), filters.end(), [](const FilterWord& f) { return f.value != nullptr; });
}

bool VariableQuery::names(const FilterWord& filter, const VariableRecord& record,
                          std::string_view path) const {
  const std::string_view name = record.name(region_.sameOrder());
  if (!filter.name.starts_with('/')) return filter.name == name;
  // A top-level variable has the empty path, so "/name" names it.
  std::string_view rest = filter.name;
  if (!rest.starts_with(path)) return false;
  rest.remove_prefix(path.size());
  return rest.size() == name.size() + 1 && rest.front() == '/' && rest.substr(1) == name;
}

int VariableQuery::assignVariableValue(VariableRecord* record) const {
  const bool sameOrder = region_.sameOrder();
  if (record->type(sameOrder) == VariableType::Node) return 0;

  char path[kTextRoom];
  const std::string_view bytes = region_.bytes();
  const int pathLength = variableRecordPath(record, path, sizeof path, bytes.data(), bytes.size(), sameOrder);
  if (pathLength < 0) return -1;

  if (settings_.filters.empty()) {
    printVariable(*record, path);
    return 1;
  }
  int matches = 0;
  for (const FilterWord& filter : settings_.filters) {
    if (!names(filter, *record, {path, static_cast<size_t>(pathLength)})) continue;
    if (filter.value != nullptr) {
      const Assignment assignment = storeVariableValue(*record, filter.value, sameOrder);
      if (assignment != Assignment::kStored) {
        refuse(filter, *record, path, assignment);
        continue;
      }
    }
    printVariable(*record, path);
    ++matches;
  }
  return matches;
}

void VariableQuery::refuse(const FilterWord& filter, const VariableRecord& record, const char* path,
                           Assignment assignment) const {
  ++refusals_;
  // A variable that cannot be assigned at all has had its line from the store.
  if (assignment == Assignment::kNotAssignable) return;
  const bool sameOrder = region_.sameOrder();
  const std::string_view name = record.name(sameOrder);
  std::fprintf(stderr, "cannot store \"%s\" in %s/%.*s: it is no %s value\n", filter.value, path,
               static_cast<int>(name.size()), name.data(), variableTypeName(record.type(sameOrder)));
}

void VariableQuery::printVariable(const VariableRecord& record, const char* path) const {
  const bool sameOrder = region_.sameOrder();
  if (settings_.quiet || (settings_.skipZero && holdsZero(record, sameOrder))) return;
  char line[kTextRoom];
  std::puts(formatVariableRecord(&record, line, sizeof line, settings_.mask, path, sameOrder));
}

}  // namespace orbel
