#pragma once
// Logins: checks the operator's password or login ticket and opens the remote data module the
// hello names.

#include <memory>
#include <string>

#include "appserver/Backup.h"
#include "appserver/Database.h"
#include "appserver/LoginTickets.h"
#include "net/ServerTransport.h"

namespace appserver {

class AppSessionFactory : public net::SessionFactory {
 public:
  // Opens one database session at once to check the database (throws when it cannot), and
  // holds the serving lock of an SQLite file while it lives.
  explicit AppSessionFactory(DbUrl db);

  // A password login, asking for a ticket or not, or a ticket login. A ticket that is unknown,
  // expired, another operator's or from before the operator's password changed is refused as a
  // wrong password is.
  net::Admission Admit(const net::Credentials& credentials) override;

  // Runs on the transport's login threads; every login gets its own database session. A
  // database or password-hash failure (out of memory) throws: the login failed, it was not
  // refused.
  std::unique_ptr<net::Session> Open(const std::string& server, const std::string& op,
                                     const std::string& password) override;

 private:
  std::unique_ptr<net::Session> open_module(const std::string& server, const std::string& op,
                                            std::unique_ptr<soci::session> sql);
  const DbUrl db_;
  const DatabaseLock lock_;
  const std::string absent_hash_;
  LoginTickets tickets_;
};

}  // namespace appserver
