#pragma once

#include "types/values/ZEMoidTarget.h"

namespace orbel::test {

/// The least that an OID can name.
class SampleObject final : public ZEMoidTarget {
 public:
  static constexpr ZEMoidWords kWords = {7, 1, 4242, 1000, 77, 4294967295};

  static ZEMreferenceToData<SampleObject> make() { return ZEMreferenceToData(new SampleObject); }

  void fillExternalForm(ZEMoidWords& words) const override { words = kWords; }
  const ZEMstring& className() const override { return name_; }
  const ZEMgateway& classGateway() const override { return gatewayOfClass; }

  ZEMgateway gatewayOfClass;

 private:
  ZEMstring name_{"Sample"};
};

/// An access-control list with one entry.
inline ZEMassoc aclFor(std::string_view user) {
  ZEMassoc acl;
  acl[user] = 1;
  return acl;
}

}  // namespace orbel::test
