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

// vcl::Exception with the message for the user unless the password may be stored: UTF-8 text
// of 8 to 1000 characters (what a login can send), not only blanks (Unicode's White_Space and
// control characters).
void CheckNewPassword(const std::string& password);

// Stores the operator with a fresh hash, replacing the hash of an existing one; the password
// must pass CheckNewPassword.
void SaveOperator(soci::session& sql, const std::string& code, const std::string& name,
                  const std::string& password);

// Whether the operator may undo price runs of other operators (PERMOPERADOR); false for an
// operator without a row there.
bool MayUndoOthers(soci::session& sql, const std::string& code);
// Sets that permission; vcl::Exception for an operator that is not registered.
void SetMayUndoOthers(soci::session& sql, const std::string& code, bool allowed);

// A libsodium password hash string with interactive limits.
std::string HashPassword(const std::string& password);

// Whether the password is the one of a hash made by HashPassword. vcl::Exception when the hash
// cannot be computed (out of memory) or the stored text is no such hash: a failure of the server,
// not a wrong password.
bool PasswordMatches(const std::string& stored_hash, const std::string& password);

// True when the operator exists and the password matches its hash. An unknown operator is
// verified against absent_hash (any hash made once at start), so the answer time does not tell
// which operators exist. Throws as PasswordMatches does.
bool VerifyOperator(soci::session& sql, const std::string& code, const std::string& password,
                    const std::string& absent_hash);

}  // namespace appserver
