#include "appserver/AppSessionFactory.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include "appserver/Operators.h"
#include "appserver/RdmCustProd.h"
#include "appserver/RdmOpcioPrBase.h"

namespace appserver {
namespace {

std::string init_crypto_and_hash() {
  InitCrypto();
  return HashPassword(GeneratePassword());
}

// Names from the hello are the client's: kept short and free of control characters in the log,
// so that a forged one cannot fake log lines.
std::string for_log(const std::string& text) {
  std::string clean;
  for (const char c : text.substr(0, 40)) {
    clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return text.size() > 40 ? clean + "..." : clean;
}

}  // namespace

AppSessionFactory::AppSessionFactory(DbUrl db)
    : db_(std::move(db)), absent_hash_(init_crypto_and_hash()) {
  auto sql = OpenDatabase(db_);
  ApplySchema(*sql);
}

std::unique_ptr<net::Session> AppSessionFactory::Open(const std::string& server,
                                                      const std::string& op,
                                                      const std::string& password) {
  const bool pricing = server == kRdmOpcioPrBase;
  if (!pricing && server != kRdmCustProd) {
    spdlog::warn("login refused for operator '{}': unknown module '{}'", for_log(op), for_log(server));
    return nullptr;
  }
  try {
    auto sql = OpenDatabase(db_);
    if (!VerifyOperator(*sql, op, password, absent_hash_)) {
      spdlog::warn("login refused for operator '{}' on {}", for_log(op), server);
      return nullptr;
    }
    spdlog::info("operator '{}' logged in to {}", op, server);
    if (pricing) return std::make_unique<RdmOpcioPrBase>(std::move(sql), op);
    return std::make_unique<RdmCustProd>(std::move(sql));
  } catch (const std::exception& e) {
    spdlog::error("login of operator '{}' failed: {}", for_log(op), e.what());
    return nullptr;
  }
}

}  // namespace appserver
