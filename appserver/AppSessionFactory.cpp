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

bool known_module(const std::string& server) {
  return server == kRdmOpcioPrBase || server == kRdmCustProd;
}

// The operator's stored password hash; empty for an unknown operator.
std::string stored_hash(soci::session& sql, const std::string& op) {
  std::string hash;
  soci::indicator ind = soci::i_null;
  try {
    sql << "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = :c", soci::use(op), soci::into(hash, ind);
  } catch (const soci::soci_error& e) {
    // SOCI's text names the statement's bound values, the typed operator among them.
    throw vcl::EDatabaseError("Falha ao consultar o operador: " + e.get_error_message());
  }
  return sql.got_data() && ind == soci::i_ok ? hash : std::string();
}

}  // namespace

AppSessionFactory::AppSessionFactory(DbUrl db)
    : db_(std::move(db)), lock_(db_, DatabaseLock::Kind::Serving), absent_hash_(init_crypto_and_hash()) {
  auto sql = OpenDatabase(db_);
  ApplySchema(*sql);
}

std::unique_ptr<net::Session> AppSessionFactory::open_module(const std::string& server,
                                                             const std::string& op,
                                                             std::unique_ptr<soci::session> sql) {
  if (server == kRdmOpcioPrBase) return std::make_unique<RdmOpcioPrBase>(std::move(sql), op);
  return std::make_unique<RdmCustProd>(std::move(sql));
}

net::Admission AppSessionFactory::Admit(const net::Credentials& credentials) {
  net::Admission admission;
  if (!credentials.by_ticket) {
    admission.session = Open(credentials.server, credentials.op, credentials.secret);
    if (admission.session && credentials.wants_ticket) {
      auto sql = OpenDatabase(db_);
      admission.ticket = tickets_.Issue(credentials.op, stored_hash(*sql, credentials.op),
                                        LoginTickets::Clock::now());
    }
    return admission;
  }
  if (!known_module(credentials.server)) return admission;
  auto sql = OpenDatabase(db_);
  const std::string hash = stored_hash(*sql, credentials.op);
  if (hash.empty() ||
      !tickets_.Check(credentials.op, credentials.secret, hash, LoginTickets::Clock::now()))
    return admission;
  admission.session = open_module(credentials.server, credentials.op, std::move(sql));
  return admission;
}

// The transport logs the outcome; nothing of the hello is logged here, since any of its texts
// may be a password typed into the wrong field.
std::unique_ptr<net::Session> AppSessionFactory::Open(const std::string& server,
                                                      const std::string& op,
                                                      const std::string& password) {
  if (!known_module(server)) return nullptr;
  auto sql = OpenDatabase(db_);
  try {
    if (!VerifyOperator(*sql, op, password, absent_hash_)) return nullptr;
  } catch (const soci::soci_error& e) {
    // SOCI's text names the statement's bound values, the typed operator among them.
    throw vcl::EDatabaseError("Falha ao consultar o operador: " + e.get_error_message());
  }
  return open_module(server, op, std::move(sql));
}

}  // namespace appserver
