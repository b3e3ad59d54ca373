#include "appserver/AppSessionFactory.h"

#include <soci/soci.h>

#include "appserver/Operators.h"
#include "appserver/RdmCustProd.h"
#include "appserver/RdmOpcioPrBase.h"
#include "platform/Exceptions.h"

namespace appserver {
namespace {

std::string init_crypto_and_hash() {
  InitCrypto();
  return HashPassword(GeneratePassword());
}

}  // namespace

AppSessionFactory::AppSessionFactory(DbUrl db)
    : db_(std::move(db)), absent_hash_(init_crypto_and_hash()) {
  auto sql = OpenDatabase(db_);
  ApplySchema(*sql);
}

// The transport logs the outcome; nothing of the hello is logged here, since any of its texts
// may be a password typed into the wrong field.
std::unique_ptr<net::Session> AppSessionFactory::Open(const std::string& server,
                                                      const std::string& op,
                                                      const std::string& password) {
  const bool pricing = server == kRdmOpcioPrBase;
  if (!pricing && server != kRdmCustProd) return nullptr;
  auto sql = OpenDatabase(db_);
  try {
    if (!VerifyOperator(*sql, op, password, absent_hash_)) return nullptr;
  } catch (const soci::soci_error& e) {
    // SOCI's text names the statement's bound values, the typed operator among them.
    throw vcl::EDatabaseError("Falha ao consultar o operador: " + e.get_error_message());
  }
  if (pricing) return std::make_unique<RdmOpcioPrBase>(std::move(sql), op);
  return std::make_unique<RdmCustProd>(std::move(sql));
}

}  // namespace appserver
