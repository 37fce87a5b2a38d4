#include "types/values/ZEMnlm.h"

#include <iostream>

#include "types/operators/comparison.h"
#include "types/system/ZEMnlmCatalog.h"

ZEMnlmKey::ZEMnlmKey(const ZEMstring& defaultText, const ZEMtype* id, const ZEMstring* catalog)
    : text(defaultText), domain(orbel::defaultMessageDomain()) {
  if (id != nullptr && !(id->isString() && id->asString().empty())) messageId = *id;
  if (catalog != nullptr && !catalog->empty()) domain = *catalog;
}

ZEMnlmKey::ZEMnlmKey(const char* defaultText, uint32_t number, const char* catalog)
    : ZEMnlmKey(ZEMstring(defaultText)) {
  if (number != 0) messageId = number;
  if (catalog != nullptr && *catalog != '\0') domain = ZEMstring(catalog);
}

bool ZEMnlmKey::operator==(const ZEMnlmKey& other) const {
  return !(messageId != other.messageId) && text == other.text && domain == other.domain;
}

void ZEMnlmKey::asArray(ZEMarray& array) const {
  array[0] = text;
  array[1] = messageId;
  array[2] = domain;
}

ZEMnlmStorage::ZEMnlmStorage(const ZEMstring& text, const ZEMarray* argumentArray, const ZEMtype* messageId,
                             const ZEMstring* domain, const ZEMarray* second)
    : key(std::in_place, text, messageId, domain),
      arguments(argumentArray != nullptr ? *argumentArray : ZEMarray()),
      secondArray(second != nullptr ? *second : ZEMarray()) {}

ZEMreferenceCount* ZEMnlmStorage::deepCopy() const {
  std::cerr << "ZEMnlmStorage::deepCopy called!\n";
  return const_cast<ZEMnlmStorage*>(this);
}

const ZEMstring& ZEMnlmStorage::translate(const ZEMstring* locale) const {
  return key ? ZEMtranslate(*key, locale) : ZEMstring::unset();
}

void ZEMnlmStorage::keyAsArray(ZEMarray& array) const {
  if (key) key->asArray(array);
}

bool ZEMnlmStorage::operator==(const ZEMnlmStorage& other) const {
  return this == &other ||
         (key == other.key && arguments->equals(*other.arguments) && secondArray->equals(*other.secondArray));
}

namespace {

ZEMnlmStorage* newMessage(const char* text, const ZEMarray& arguments, const char* messageId,
                          const char* domain) {
  const ZEMtype id = messageId != nullptr ? ZEMtype(messageId) : ZEMtype();
  const ZEMstring catalog(domain != nullptr ? domain : "");
  return new ZEMnlmStorage(ZEMstring(text), &arguments, &id, &catalog);
}

}  // namespace

ZEMnlm::ZEMnlm(const char* text, std::initializer_list<ZEMtype> arguments, const char* messageId,
               const char* domain)
    : ZEMnlm(newMessage(text, ZEMarray::of(arguments), messageId, domain)) {}
