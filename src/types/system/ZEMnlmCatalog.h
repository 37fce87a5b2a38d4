#pragma once

// Message catalogs: one table from message key to text for each domain and locale, read from its
// file on first use. Any thread may translate. A loaded table never changes and is never freed, so
// the strings handed out stay valid.

#include <cstdint>
#include <optional>

#include "types/values/ZEMassoc.h"
#include "types/values/ZEMnlm.h"

class ZEMnlmCatalog {
 public:
  ZEMnlmCatalog(const ZEMstring& domain, const ZEMstring& locale) : domain_(domain), locale_(locale) {}

  const ZEMstring& domain() const { return domain_; }
  const ZEMstring& locale() const { return locale_; }

  /// The text for `key`, or null. Until the catalog's file has been found, each call searches for it.
  const ZEMstring* lookup(const ZEMstring& key);

  /// Reads a fresh table, which keeps the entries before an error. False when the file cannot be
  /// opened or a token is too long. Not for a catalog that other threads use.
  bool readFile(const ZEMstring& path);

 private:
  friend ZEMnlmCatalog* ZEMfindCatalog(const ZEMstring& domain, const ZEMstring& locale);
  friend const ZEMstring& ZEMtranslate(const ZEMnlmKey& key, const ZEMstring* locale);

  /// These run under the catalogs' mutex.
  static ZEMnlmCatalog* findLinked(const ZEMstring& domain, const ZEMstring& locale);
  ZEMnlmCatalog* link();
  bool load();
  const ZEMstring* entry(const ZEMstring& key) const;

  ZEMnlmCatalog* next_ = nullptr;
  ZEMstring domain_;
  ZEMstring locale_;
  std::optional<ZEMstring> filePath_;
  std::optional<ZEMassoc> table_;
  uint32_t loadTime_ = 0;  ///< Seconds since the epoch; 0 until the file has been read.
};

/// The process's catalog for this domain and locale, made when there is none yet. Never null.
ZEMnlmCatalog* ZEMfindCatalog(const ZEMstring& domain, const ZEMstring& locale);

/// The catalog's text for the key, or else the key's own. A null `locale` means the default one.
const ZEMstring& ZEMtranslate(const ZEMnlmKey& key, const ZEMstring* locale);

/// Adopts the environment's locale, except that numbers and character classes stay as in "C".
/// A null `domain` means TEXTDOMAIN, if set; a null `locale` the first that is set of LC_ALL,
/// LC_MESSAGES and LANG, or else "C".
void ZEMsetMessageDefaults(const char* domain, const char* locale);

namespace orbel {

/// The domain of keys that name none. The first call sets the defaults, unless the program has.
ZEMstring defaultMessageDomain();

/// The file that the catalog of the default domain and locale is read from, as its first use finds it.
std::optional<ZEMstring> defaultCatalogFile();

}  // namespace orbel
