#pragma once
// The remote data module "cus.rdmCustProd": the cost types the client lists.

#include <memory>

#include "appserver/RemoteDataModule.h"
#include "contracts/ServerMethods.h"

namespace soci {
class session;
}

namespace appserver {

inline constexpr const char* kRdmCustProd = contracts::rdmCustProd::kServerName;

class RdmCustProd : public RemoteDataModule {
 public:
  explicit RdmCustProd(std::unique_ptr<soci::session> sql);
  ~RdmCustProd() override;

  vcl::Variant GetTiposCusto();

 private:
  std::unique_ptr<soci::session> sql_;
};

}  // namespace appserver
