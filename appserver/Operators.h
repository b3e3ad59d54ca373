#pragma once
// Operators of the server: password hashes (libsodium) and login checks.

#include <string>

namespace soci {
class session;
}

namespace appserver {

// Calls sodium_init once; every other function here requires it.
void InitCrypto();

// Random alphanumeric text from libsodium's generator.
std::string GeneratePassword(std::size_t length = 16);

// Stores the operator with a fresh hash, replacing the hash of an existing one.
void SaveOperator(soci::session& sql, const std::string& code, const std::string& name,
                  const std::string& password);

// A libsodium password hash string with interactive limits.
std::string HashPassword(const std::string& password);

// True when the operator exists and the password matches its hash. An unknown operator is
// verified against absent_hash (any hash made once at start), so the answer time does not tell
// which operators exist.
bool VerifyOperator(soci::session& sql, const std::string& code, const std::string& password,
                    const std::string& absent_hash);

}  // namespace appserver
