#include "types/system/ZEMnlmCatalog.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>

#include "types/system/catalog_reader.h"
#include "types/system/search_path.h"
#include "types/values/printing.h"

namespace {

constexpr char kNoDomain[] = "-";

struct MessageState {
  std::mutex mutex;  ///< Guards the rest, and the loading of catalogs.
  ZEMnlmCatalog* catalogs = nullptr;
  ZEMstring defaultDomain;
  ZEMstring defaultLocale;
  bool defaultsAreSet = false;
};

MessageState* initNLMDefaults() {
  return new MessageState{.mutex = {}, .defaultDomain = ZEMstring(kNoDomain), .defaultLocale = ZEMstring("")};
}

/// Never destroyed, since detached threads may print messages during exit.
MessageState& state() {
  static MessageState& instance = *initNLMDefaults();
  return instance;
}

const char* environmentLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* locale = std::getenv(name)) return locale;
  }
  return "C";
}

/// The caller holds the mutex.
void setDefaults(const char* domain, const char* locale) {
  state().defaultsAreSet = true;
  std::setlocale(LC_ALL, "");
  // Number texts travel to peers and into generated code, so they must not follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_CTYPE, "C");
  if (domain == nullptr) domain = std::getenv("TEXTDOMAIN");
  if (domain != nullptr) state().defaultDomain = ZEMstring(domain);
  state().defaultLocale = ZEMstring(locale != nullptr ? locale : environmentLocale());
}

}  // namespace

void ZEMsetMessageDefaults(const char* domain, const char* locale) {
  const std::lock_guard lock(state().mutex);
  setDefaults(domain, locale);
}

ZEMstring orbel::defaultMessageDomain() {
  const std::lock_guard lock(state().mutex);
  if (!state().defaultsAreSet) setDefaults(kNoDomain, nullptr);
  return state().defaultDomain;
}

std::optional<ZEMstring> orbel::defaultCatalogFile() {
  const std::lock_guard lock(state().mutex);
  if (!state().defaultsAreSet) setDefaults(kNoDomain, nullptr);
  return ZEMfindCatalogFile(ZEMnlmCatalog(state().defaultDomain, state().defaultLocale));
}

ZEMnlmCatalog* ZEMnlmCatalog::findLinked(const ZEMstring& domain, const ZEMstring& locale) {
  ZEMnlmCatalog* catalog = state().catalogs;
  while (catalog != nullptr && !(catalog->domain_ == domain && catalog->locale_ == locale))
    catalog = catalog->next_;
  return catalog;
}

ZEMnlmCatalog* ZEMnlmCatalog::link() {
  next_ = std::exchange(state().catalogs, this);
  return this;
}

bool ZEMnlmCatalog::load() {
  if (loadTime_ != 0) return true;
  filePath_ = ZEMfindCatalogFile(*this);
  if (filePath_) readFile(*filePath_);
  return filePath_.has_value();
}

const ZEMstring* ZEMnlmCatalog::entry(const ZEMstring& key) const {
  const ZEMtype* const text = table_ ? (*table_)->find(key) : nullptr;
  if (text == nullptr) return nullptr;
  if (text->isString()) return &text->asString();
  std::cerr << "corrupted NLM table\n";
  return nullptr;
}

const ZEMstring* ZEMnlmCatalog::lookup(const ZEMstring& key) {
  const std::lock_guard lock(state().mutex);
  return load() ? entry(key) : nullptr;
}

bool ZEMnlmCatalog::readFile(const ZEMstring& path) {
  loadTime_ = static_cast<uint32_t>(std::time(nullptr));
  std::ifstream file(path.c_str());
  if (!file) {
    std::cerr << "ZEMnlmCatalog::readFile: can't open " << path << '\n';
    return false;
  }
  return orbel::readCatalog(file, table_.emplace());
}

ZEMnlmCatalog* ZEMfindCatalog(const ZEMstring& domain, const ZEMstring& locale) {
  const std::lock_guard lock(state().mutex);
  ZEMnlmCatalog* const known = ZEMnlmCatalog::findLinked(domain, locale);
  return known != nullptr ? known : (new ZEMnlmCatalog(domain, locale))->link();
}

const ZEMstring& ZEMtranslate(const ZEMnlmKey& key, const ZEMstring* locale) {
  const std::lock_guard lock(state().mutex);
  if (locale == nullptr) locale = &state().defaultLocale;
  ZEMnlmCatalog* catalog = ZEMnlmCatalog::findLinked(key.domain, *locale);
  if (catalog == nullptr) {
    // A peer can choose the domain, so only a catalog that has a file is kept.
    auto candidate = std::make_unique<ZEMnlmCatalog>(key.domain, *locale);
    if (!candidate->load()) return key.text;
    catalog = candidate.release()->link();
  }
  const ZEMstring& lookupKey = key.messageId.isString() ? key.messageId.asString() : key.text;
  const ZEMstring* const text = catalog->load() ? catalog->entry(lookupKey) : nullptr;
  return text != nullptr ? *text : key.text;
}
