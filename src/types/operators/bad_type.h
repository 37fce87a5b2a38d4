#pragma once

#include <cstdint>
#include <utility>

/// Set to 1 by the boot, before any worker exists. From then on a bad pair met outside language code ends
/// the process.
extern int32_t runtimeInitialized;

/// Reports an operator applied to kinds that it does not take: one ERROR record on standard error. While
/// the kernel thread runs language code (see orbel::LanguageCode) it then throws orbel::ThreadFailure;
/// elsewhere, logged or not, it aborts once runtimeInitialized is set, and returns before. `line` is that
/// of the reporting site.
void ZEMbadType(const char* operatorText, const char* leftName, const char* rightName,
                uint32_t line = __builtin_LINE());
void ZEMbadType(const char* operatorText, uint32_t leftTag, uint32_t rightTag,
                uint32_t line = __builtin_LINE());

namespace orbel {

/// What ends a language thread early: a bad pair or a refused fixed-point result, whose report it carries,
/// or memory that could not be had.
/// Only the runner of a slice or a direct call catches it (see runLanguageCode); it holds no allocation, so
/// that it can be thrown when memory has run out.
class ThreadFailure {
 public:
  static constexpr uint32_t kReportCapacity = 160;

  /// The report is cut to fit.
  explicit ThreadFailure(const char* exceptionName, const char* report = "");

  const char* exceptionName() const { return exceptionName_; }
  const char* report() const { return report_; }

 private:
  const char* exceptionName_;  ///< a literal
  char report_[kReportCapacity];
};

/// Whether this kernel thread runs a language thread's code now. Read by ZEMbadType only.
extern thread_local bool languageCodeRuns;

/// Marks the kernel thread as running a language thread's code, for the life of the scope: a slice or a
/// direct call. Scopes nest, as a direct call made from a slice does.
class [[nodiscard]] LanguageCode {
 public:
  LanguageCode() : outer_(std::exchange(languageCodeRuns, true)) {}
  ~LanguageCode() { languageCodeRuns = outer_; }
  LanguageCode(const LanguageCode&) = delete;
  LanguageCode& operator=(const LanguageCode&) = delete;

 private:
  bool outer_;
};

}  // namespace orbel
