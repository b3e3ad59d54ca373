#include "appserver/AppSessionFactory.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include "appserver/Operators.h"
#include "appserver/RdmCustProd.h"
#include "appserver/RdmOpcioPrBase.h"

namespace appserver {
namespace {

std::string InitCryptoAndHash() {
  InitCrypto();
  return HashPassword(GeneratePassword());
}

}  // namespace

AppSessionFactory::AppSessionFactory(DbUrl db)
    : db_(std::move(db)), absent_hash_(InitCryptoAndHash()) {
  auto sql = OpenDatabase(db_);
  ApplySchema(*sql);
}

std::unique_ptr<net::Session> AppSessionFactory::Open(const std::string& server,
                                                      const std::string& op,
                                                      const std::string& password) {
  const bool pricing = server == kRdmOpcioPrBase;
  if (!pricing && server != kRdmCustProd) {
    spdlog::warn("login refused for operator '{}': unknown module '{}'", op, server);
    return nullptr;
  }
  try {
    auto sql = OpenDatabase(db_);
    if (!VerifyOperator(*sql, op, password, absent_hash_)) {
      spdlog::warn("login refused for operator '{}' on {}", op, server);
      return nullptr;
    }
    spdlog::info("operator '{}' logged in to {}", op, server);
    if (pricing) return std::make_unique<RdmOpcioPrBase>(std::move(sql), op);
    return std::make_unique<RdmCustProd>(std::move(sql));
  } catch (const std::exception& e) {
    spdlog::error("login of operator '{}' failed: {}", op, e.what());
    return nullptr;
  }
}

}  // namespace appserver
