#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "types/values/printing.h"

namespace orbel {

/// The rules of the text form of values, over an output that a derived class supplies. The arguments
/// are those of the functions in printing.h.
///
/// Containers being printed wait on a stack of frames rather than on the call stack, so that no depth
/// of nesting can exhaust it.
class ValuePrinter {
 public:
  void value(const ZEMtype& value, int32_t indent, uint8_t flags);
  void string(const ZEMstringStorage& string, int32_t indent, uint8_t flags);
  void array(const ZEMarrayStorage& array, int32_t level, uint8_t flags);
  void assoc(const ZEMassocStorage& assoc, int32_t level, uint8_t flags);
  void assocEntry(const ZEMassocEntry& entry, int32_t level, uint8_t flags);
  void set(const ZEMsetStorage& set, int32_t level, uint8_t flags);
  void message(const ZEMnlmStorage& message, int32_t indent, uint8_t flags, const ZEMstring* locale);
  void fixed(const ZEMfixedStorage& fixed);
  void externalOID(const ZEMoidWords& words);
  void localOID(const ZEMoidStorage& oid, bool verbose);

 protected:
  explicit ValuePrinter(bool dumpsLocalOIDs) : dumpsLocalOIDs_(dumpsLocalOIDs) {}
  ~ValuePrinter() = default;

  virtual void write(std::string_view text) = 0;
  virtual void writeAddress(const void* address) = 0;

  /// Array indexes and the words of OIDs. By default they are written as text.
  virtual void writeIndex(uint64_t index) { unsignedNumber(index); }
  virtual void writeWord(uint32_t word) { unsignedNumber(word); }

  /// Ends the walk early, for a message can expand to far more text than it holds.
  virtual bool full() const = 0;

 private:
  struct ArrayWalk {
    const ZEMarrayStorage* array;
    ZEMarrayStorage::Iterator at;
  };
  struct AssocWalk {
    const ZEMassocStorage* assoc;
    ZEMassocStorage::Iterator at;
  };
  struct SetWalk {
    const ZEMsetStorage* set;
    const ZEMtype* at;
  };
  /// A container whose elements are being printed.
  struct Frame {
    std::variant<ArrayWalk, AssocWalk, SetWalk> walk;
    int32_t level;
    uint8_t flags;         ///< The container's own.
    uint8_t elementFlags;  ///< Those of its elements.
  };

  /// Writes a value up to its first element, if it is a container, and leaves that on the stack.
  void begin(const ZEMtype& value, int32_t indent, uint8_t flags);
  void open(Frame frame);
  void entryHead(const ZEMassocEntry& entry, int32_t level);
  /// Prints the frames above `base`, each to its end.
  void finishFrom(size_t base);
  /// Begins the next element of the top frame; false when there is none.
  bool nextElement();
  void close(const Frame& frame);

  void leaf(const ZEMtype& value, uint8_t flags);
  void signedNumber(int64_t number);
  void unsignedNumber(uint64_t number);
  void floatingNumber(double number);
  void escapedBytes(std::string_view bytes);
  void expand(std::string_view text, const ZEMarrayStorage& arguments);
  std::string_view escape(std::string_view rest);
  std::string_view placeholder(std::string_view rest, const ZEMarrayStorage& arguments);
  void quote(uint8_t flags);
  void indentBy(int32_t units);
  void closeContainer(int32_t indent, uint8_t flags);

  const bool dumpsLocalOIDs_;
  std::vector<Frame> frames_;
};

}  // namespace orbel
