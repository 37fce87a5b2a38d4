#include "types/operators/bad_type.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "decimal/errors.h"

#include "types/operators/operands.h"
#include "utils/logging/log.h"

namespace {

/// The source that every operator's report names.
constexpr std::string_view kReportSource = "types/ZEMtype_operators";

template <class... Pieces>
void logError(uint32_t line, const Pieces&... pieces) {
  if (appErr.enabled(kLogError)) writeLogLine(*appErr.manager, kLogError, {kReportSource, line}, pieces...);
}

/// The C++ type that stands for a kind.
const char* plainTypeName(uint32_t tag) {
  switch (tag) {
    case ZEM_INT32:
      return "int32_t";
    case ZEM_INT64:
      return "int64_t";
    case ZEM_UINT64:
      return "uint64_t";
    case ZEM_UINT32:
      return "uint32_t";
    case ZEM_UINT16:
      return "uint16_t";
    case ZEM_UINT8:
      return "uint8_t";
    case ZEM_FIXED:
      return "ZEMfixed";
    case ZEM_STRING:
      return "ZEMstring";
    case ZEM_SET:
      return "ZEMset";
    default:
      return ZEMtypeName(tag);
  }
}

}  // namespace

int32_t runtimeInitialized = 0;

thread_local bool orbel::languageCodeRuns = false;

namespace {

/// The decimal arithmetic ends the process when memory runs out, unless a language thread asked for it.
[[maybe_unused]] const bool decimalFailuresEndTheThread = [] {
  orbel::decimal::setOutOfMemoryAction([] {
    if (orbel::languageCodeRuns) throw std::bad_alloc();
  });
  return true;
}();

}  // namespace

orbel::ThreadFailure::ThreadFailure(const char* exceptionName, const char* report)
    : exceptionName_(exceptionName) {
  std::snprintf(report_, sizeof report_, "%s", report);
}

void ZEMbadType(const char* operatorText, const char* leftName, const char* rightName, uint32_t line) {
  logError(line, "ZEMbadType: operator ", operatorText, " between types ", leftName, " and ", rightName);
  if (orbel::languageCodeRuns) {
    char report[orbel::ThreadFailure::kReportCapacity];
    std::snprintf(report, sizeof report, "ZEMbadType: operator %s between types %s and %s", operatorText,
                  leftName, rightName);
    throw orbel::ThreadFailure("badType", report);
  }
  if (runtimeInitialized == 0) return;
  drainLogs();
  std::abort();
}

void ZEMbadType(const char* operatorText, uint32_t leftTag, uint32_t rightTag, uint32_t line) {
  ZEMbadType(operatorText, ZEMtypeName(leftTag), ZEMtypeName(rightTag), line);
}

void orbel::reportBadPair(const char* operatorText, const ZEMtype& left, const ZEMtype& right, Form form,
                          uint32_t line) {
  ZEMbadType(operatorText, form == Form::Reverse ? plainTypeName(left.type) : ZEMtypeName(left.type),
             form == Form::Typed ? plainTypeName(right.type) : ZEMtypeName(right.type), line);
}

void orbel::reportZeroDivisor(const char* operatorText, uint32_t line) {
  logError(line, "operator ", operatorText, ": integer division by zero");
}

void orbel::reportRefusedFixed(const char* operatorText, uint32_t line) {
  logError(line, "operator ", operatorText, ": the decimal arithmetic refused the fixed-point result");
  if (!orbel::languageCodeRuns) return;
  char report[orbel::ThreadFailure::kReportCapacity];
  std::snprintf(report, sizeof report, "operator %s: fixed-point result refused", operatorText);
  throw orbel::ThreadFailure("noMemory", report);
}
