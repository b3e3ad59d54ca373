#pragma once
// Login tickets: what a shell presents in its later hellos in place of the operator's password,
// so that the password is typed once and kept nowhere. Random, held here only as hashes, bound
// to the operator and to its password hash of the moment (a new password ends them), ending
// after a time and with the server process.

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace appserver {

class LoginTickets {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kLifetime = std::chrono::hours(12);
  // An operator logging in again and again on many desktops keeps this many; older ones end.
  static constexpr std::size_t kPerOperator = 32;

  explicit LoginTickets(Clock::duration lifetime = kLifetime, std::size_t per_operator = kPerOperator);

  // A new ticket for `op`, whose stored password hash is `password_hash`. InitCrypto first.
  std::string Issue(const std::string& op, const std::string& password_hash, Clock::time_point now);
  // True when `ticket` was issued to `op` while its stored hash was `password_hash`, and has
  // not expired (an expired one is forgotten).
  bool Check(const std::string& op, const std::string& ticket, const std::string& password_hash,
             Clock::time_point now);
  std::size_t Size() const;

 private:
  using Digest = std::array<unsigned char, 32>;
  struct Entry {
    std::string op;
    Digest password_hash;
    Clock::time_point expires;
  };
  static Digest digest_of(const std::string& text);
  void forget_expired(Clock::time_point now);  // with mutex_ held

  const Clock::duration lifetime_;
  const std::size_t per_operator_;
  mutable std::mutex mutex_;
  // By the digest of the ticket (as a string of its bytes): the ticket itself is never kept.
  std::unordered_map<std::string, Entry> tickets_;
};

}  // namespace appserver
