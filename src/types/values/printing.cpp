#include "types/values/printing.h"

#include <ostream>

#include "types/values/ValuePrinter.h"
#include "utils/logging/LogMessageRecord.h"

namespace {

constexpr uint8_t kInlineFlags = ZEM_PRINT_UNQUOTED | ZEM_PRINT_QUOTE_ELEMENTS;

class StreamPrinter final : public orbel::ValuePrinter {
 public:
  explicit StreamPrinter(std::ostream& out) : ValuePrinter(/*dumpsLocalOIDs=*/false), out_(out) {}

 private:
  void write(std::string_view text) override { out_.write(text.data(), std::ssize(text)); }
  void writeAddress(const void* address) override { out_ << address; }
  bool full() const override { return out_.fail(); }

  std::ostream& out_;
};

class LogPrinter final : public orbel::ValuePrinter {
 public:
  explicit LogPrinter(LogMessageRecord& record) : ValuePrinter(/*dumpsLocalOIDs=*/true), record_(record) {}

 private:
  void write(std::string_view text) override {
    if (full_) return;
    const uint32_t usedBefore = record_.textUsed;
    record_.appendLiteral(text);
    full_ = record_.textUsed - usedBefore < text.size();
  }
  void writeAddress(const void* address) override { record_ << address; }
  void writeIndex(uint64_t index) override { record_ << index; }
  void writeWord(uint32_t word) override { record_ << word; }
  bool full() const override { return full_; }

  LogMessageRecord& record_;
  bool full_ = false;
};

}  // namespace

std::ostream& printValue(const ZEMtype& value, std::ostream& out, int32_t indent, uint8_t flags) {
  StreamPrinter(out).value(value, indent, flags);
  return out;
}

std::ostream& printString(const ZEMstringStorage& string, std::ostream& out, int32_t indent, uint8_t flags) {
  StreamPrinter(out).string(string, indent, flags);
  return out;
}

std::ostream& printArray(const ZEMarrayStorage& array, std::ostream& out, int32_t level, uint8_t flags) {
  StreamPrinter(out).array(array, level, flags);
  return out;
}

std::ostream& printAssoc(const ZEMassocStorage& assoc, std::ostream& out, int32_t level, uint8_t flags) {
  StreamPrinter(out).assoc(assoc, level, flags);
  return out;
}

std::ostream& printSet(const ZEMsetStorage& set, std::ostream& out, int32_t level, uint8_t flags) {
  StreamPrinter(out).set(set, level, flags);
  return out;
}

std::ostream& printNLM(const ZEMnlmStorage& message, std::ostream& out, int32_t indent, uint8_t flags,
                       const ZEMstring* locale) {
  StreamPrinter(out).message(message, indent, flags, locale);
  return out;
}

std::ostream& printExternalOID(std::ostream& out, const ZEMoidWords& words) {
  StreamPrinter(out).externalOID(words);
  return out;
}

std::ostream& printOIDStorageInternal(const ZEMoidStorage& oid, std::ostream& out, bool verbose) {
  StreamPrinter(out).localOID(oid, verbose);
  return out;
}

LogMessageRecord& appendValueToLog(const ZEMtype& value, LogMessageRecord& record, int32_t indent,
                                   uint8_t flags) {
  LogPrinter(record).value(value, indent, flags);
  return record;
}

LogMessageRecord& appendStringToLog(const ZEMstringStorage& string, LogMessageRecord& record, int32_t indent,
                                    uint8_t flags) {
  LogPrinter(record).string(string, indent, flags);
  return record;
}

LogMessageRecord& appendArrayToLog(const ZEMarrayStorage& array, LogMessageRecord& record, int32_t level,
                                   uint8_t flags) {
  LogPrinter(record).array(array, level, flags);
  return record;
}

LogMessageRecord& appendAssocToLog(const ZEMassocStorage& assoc, LogMessageRecord& record, int32_t level,
                                   uint8_t flags) {
  LogPrinter(record).assoc(assoc, level, flags);
  return record;
}

LogMessageRecord& appendAssocEntryToLog(const ZEMassocEntry& entry, LogMessageRecord& record, int32_t level,
                                        uint8_t flags) {
  LogPrinter(record).assocEntry(entry, level, flags);
  return record;
}

LogMessageRecord& appendSetToLog(const ZEMsetStorage& set, LogMessageRecord& record, int32_t level,
                                 uint8_t flags) {
  LogPrinter(record).set(set, level, flags);
  return record;
}

LogMessageRecord& appendNLMToLog(const ZEMnlmStorage& message, LogMessageRecord& record, int32_t indent,
                                 uint8_t flags, const ZEMstring* locale) {
  LogPrinter(record).message(message, indent, flags, locale);
  return record;
}

LogMessageRecord& appendFixedToLog(const ZEMfixedStorage& fixed, LogMessageRecord& record) {
  LogPrinter(record).fixed(fixed);
  return record;
}

LogMessageRecord& appendExternalOIDToLog(LogMessageRecord& record, const ZEMoidWords& words) {
  LogPrinter(record).externalOID(words);
  return record;
}

LogMessageRecord& printOIDStorageInternal(const ZEMoidStorage& oid, LogMessageRecord& record, bool verbose) {
  LogPrinter(record).localOID(oid, verbose);
  return record;
}

std::ostream& operator<<(std::ostream& out, const ZEMtype& value) {
  return printValue(value, out, 0, kInlineFlags);
}

std::ostream& operator<<(std::ostream& out, const ZEMstring& string) {
  return printString(*string, out, 0, kInlineFlags);
}

LogMessageRecord& operator<<(LogMessageRecord& record, const ZEMtype& value) {
  return appendValueToLog(value, record, 0, kInlineFlags);
}

LogMessageRecord& operator<<(LogMessageRecord& record, const ZEMstring& string) {
  return appendStringToLog(*string, record, 0, kInlineFlags);
}

LogMessageRecord& operator<<(LogMessageRecord& record, const ZEMoid& oid) {
  return printOIDStorageInternal(*oid, record, true);
}

namespace orbel {

static uint8_t flagsFor(Shown shown) {
  const bool container = shown.value.isArray() || shown.value.isAssoc() || shown.value.isSet();
  return container ? ZEM_PRINT_DUMP : uint8_t{ZEM_PRINT_TYPE};
}

std::ostream& operator<<(std::ostream& out, Shown shown) {
  return printValue(shown.value, out, 0, flagsFor(shown));
}

LogMessageRecord& operator<<(LogMessageRecord& record, Shown shown) {
  return appendValueToLog(shown.value, record, 0, flagsFor(shown));
}

}  // namespace orbel
