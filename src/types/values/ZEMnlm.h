#pragma once

// A message value carries a text for users in a form that can be translated late: a key, and the
// arguments for its "$1"-style placeholders. The text is looked up when the value is printed.

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "types/values/ZEMarray.h"
#include "types/values/ZEMtype.h"

struct ZEMnlmKey {
  /// An empty string as `id` counts as none; a missing or empty `catalog` means the default domain.
  explicit ZEMnlmKey(const ZEMstring& defaultText, const ZEMtype* id = nullptr,
                     const ZEMstring* catalog = nullptr);

  /// The number 0 counts as none; a null `catalog` means the default domain.
  ZEMnlmKey(const char* defaultText, uint32_t number, const char* catalog);

  bool operator==(const ZEMnlmKey& other) const;

  /// Sets elements 0, 1 and 2 to the text, the message id and the domain.
  void asArray(ZEMarray& array) const;

  ZEMstring text;     ///< Shown when no catalog has the message.
  ZEMtype messageId;  ///< The catalog's key when it is a string; otherwise `text` is.
  ZEMstring domain;
};

/// Shared and never changed once made.
class ZEMnlmStorage final : public ZEMreferenceCount {
 public:
  /// The empty form, which has no key.
  ZEMnlmStorage() = default;

  explicit ZEMnlmStorage(const ZEMstring& text, const ZEMarray* argumentArray = nullptr,
                         const ZEMtype* messageId = nullptr, const ZEMstring* domain = nullptr,
                         const ZEMarray* second = nullptr);

  /// Reports the call and returns the storage itself.
  ZEMreferenceCount* deepCopy() const override;

  /// The text for `locale`, or for the default locale when that is null. Unset without a key.
  const ZEMstring& translate(const ZEMstring* locale = nullptr) const;

  /// Leaves the array alone when there is no key.
  void keyAsArray(ZEMarray& array) const;

  /// Compares the keys and both arrays, but not `word`.
  bool operator==(const ZEMnlmStorage& other) const;

  std::optional<ZEMnlmKey> key;
  ZEMarray arguments;    ///< Element 0 stands for "$1".
  ZEMarray secondArray;  ///< Carried along; the text does not use it.
  int32_t word = 0;      ///< Encoded, but 0 again after decoding.
};

class ZEMnlm : public ZEMreferenceToData<ZEMnlmStorage> {
 public:
  using ZEMreferenceToData::ZEMreferenceToData;

  /// A message that the program itself raises. A null `domain` means the default one.
  ZEMnlm(const char* text, std::initializer_list<ZEMtype> arguments, const char* messageId,
         const char* domain = nullptr);
};
