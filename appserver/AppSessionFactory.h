#pragma once
// Logins: checks the operator's password and opens the remote data module the hello names.

#include <memory>
#include <string>

#include "appserver/Database.h"
#include "net/ServerTransport.h"

namespace appserver {

class AppSessionFactory : public net::SessionFactory {
 public:
  // Opens one database session at once to check the database (throws when it cannot).
  explicit AppSessionFactory(DbUrl db);

  // Runs on the transport's login threads; every login gets its own database session. A
  // database or password-hash failure (out of memory) throws: the login failed, it was not
  // refused.
  std::unique_ptr<net::Session> Open(const std::string& server, const std::string& op,
                                     const std::string& password) override;

 private:
  const DbUrl db_;
  const std::string absent_hash_;
};

}  // namespace appserver
