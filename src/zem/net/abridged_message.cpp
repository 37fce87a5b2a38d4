#include "zem/net/abridged_message.h"

#include <string>

#include "types/encoding/ZEMencode.h"
#include "types/encoding/wire_numbers.h"
#include "utils/base/byte_cursor.h"

namespace orbel {
namespace {

/// Copies an encoding into a shorter one that decodes as the abridged value. It walks the tags as the
/// decoder does, and leaves checks of content to it.
class Abridger {
 public:
  explicit Abridger(PlainBytes& in) : in_(in) {}

  bool encoding() { return word() == kPlainEncoding && value(0); }

  std::string out;

 private:
  bool value(int depth) {
    const std::optional<uint8_t> tag = byte();
    if (!tag) return false;
    switch (*tag) {
      case ZEM_NIL:
      case ZEM_POINTER:
        return true;
      case ZEM_INT32:
      case ZEM_UINT32:
      case ZEM_UINT16:
      case ZEM_UINT8:
        return copy(sizeof(uint32_t));
      case ZEM_INT64:
      case ZEM_UINT64:
        return copy(sizeof(uint64_t));
      case ZEM_FLOAT:
      case ZEM_DOUBLE:
      case ZEM_FIXED:
        return numberText(*tag);
      case ZEM_STRING:
        return string();
      case ZEM_ARRAY:
        return elements(depth, [&] { return copy(sizeof(uint32_t)) && value(depth + 1); });
      case ZEM_ASSOC:
        return elements(depth, [&] { return value(depth + 1) && value(depth + 1); });
      case ZEM_SET:
        return elements(depth, [&] { return value(depth + 1); });
      case ZEM_OID:
        return depth < kMaxNesting && copy(sizeof(ZEMoidWords)) && value(depth + 1);
      case ZEM_NLM:
        return depth < kMaxNesting && value(depth + 1);
      default:
        return false;
    }
  }

  bool string() {
    const size_t tagAt = out.size() - 1;
    if (!copy(1)) return false;
    const std::optional<uint32_t> length = word();
    if (!length) return false;
    if (*length <= kAbridgedStringBytes) return copy(*length);
    out.resize(tagAt);
    out.push_back(static_cast<char>(ZEM_NIL));
    return in_.skip(*length);
  }

  /// A text up to its end; a longer one than is kept reads as nil, and one without an end fails.
  bool numberText(uint8_t tag) {
    std::string text;
    bool dropped = false;
    for (size_t length = 0; length < wireNumberReach(tag); ++length) {
      char next;
      if (!in_.read({&next, 1})) return false;
      if (next == kWireNumberEnd) {
        if (dropped) {
          out.back() = static_cast<char>(ZEM_NIL);
        } else {
          out.append(text).push_back(next);
        }
        return true;
      }
      dropped = dropped || text.size() == kAbridgedStringBytes;
      if (!dropped) text.push_back(next);
    }
    return false;
  }

  template <typename Element>
  bool elements(int depth, Element element) {
    if (depth >= kMaxNesting) return false;
    std::optional<uint32_t> count = word();
    for (; count && *count > 0; --*count) {
      if (!element()) return false;
    }
    return count.has_value();
  }

  std::optional<uint8_t> byte() {
    char next;
    if (!in_.read({&next, 1})) return std::nullopt;
    out.push_back(next);
    return static_cast<uint8_t>(next);
  }

  std::optional<uint32_t> word() {
    if (!copy(sizeof(uint32_t))) return std::nullopt;
    return ByteCursor(std::string_view(out).substr(out.size() - sizeof(uint32_t))).u32();
  }

  bool copy(size_t count) {
    const size_t at = out.size();
    out.resize(at + count);
    return in_.read({out.data() + at, count});
  }

  PlainBytes& in_;
};

}  // namespace

bool MemoryBytes::read(std::span<char> bytes) {
  if (bytes.size() > bytes_.size()) return false;
  bytes_.copy(bytes.data(), bytes.size());
  bytes_.remove_prefix(bytes.size());
  return true;
}

bool MemoryBytes::skip(uint64_t count) {
  if (count > bytes_.size()) return false;
  bytes_.remove_prefix(count);
  return true;
}

std::unique_ptr<ZEMtype> decodeAbridged(PlainBytes& bytes) {
  Abridger abridger(bytes);
  if (!abridger.encoding()) return nullptr;
  return decodeFromString(ZEMstring(std::move(abridger.out), ZEMstringKind::Binary));
}

}  // namespace orbel
