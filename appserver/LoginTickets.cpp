/*
 * Issues random login tickets and later checks them against the operator and password hash they
 * were issued for. Both methods reduce ticket and password hash to digests, then work on the
 * shared map under the mutex. Expired entries leave the map when any ticket is issued, or when
 * they are themselves presented.
 */
#include "appserver/LoginTickets.h"

#include <sodium.h>

#include <algorithm>

namespace appserver {

// At least one: with zero, Issue would reach its erase with no entry found and pass it the end
// iterator.
LoginTickets::LoginTickets(Clock::duration lifetime, std::size_t per_operator)
    : lifetime_(lifetime), per_operator_(std::max<std::size_t>(per_operator, 1)) {}

LoginTickets::Digest LoginTickets::digest_of(const std::string& text) {
  Digest digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  return digest;
}

// A ticket is already over at the very instant of its expiry, as in Check.
void LoginTickets::forget_expired(Clock::time_point now) {
  std::erase_if(tickets_, [now](const auto& item) { return item.second.expires <= now; });
}

std::string LoginTickets::Issue(const std::string& op, const std::string& password_hash,
                                Clock::time_point now) {
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  char text[sodium_base64_ENCODED_LEN(sizeof random, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, random, sizeof random, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(random, sizeof random);
  std::string ticket(text);
  sodium_memzero(text, sizeof text);
  const Digest key = digest_of(ticket);

  std::lock_guard lock(mutex_);
  forget_expired(now);
  std::size_t held = 0;
  auto oldest = tickets_.end();
  // All entries share one lifetime, so the earliest expiry marks the operator's oldest ticket,
  // which makes room when the limit is reached.
  for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
    if (it->second.op != op) continue;
    ++held;
    if (oldest == tickets_.end() || it->second.expires < oldest->second.expires) oldest = it;
  }
  if (held >= per_operator_) tickets_.erase(oldest);
  tickets_[std::string(key.begin(), key.end())] = Entry{op, digest_of(password_hash), now + lifetime_};
  return ticket;
}

bool LoginTickets::Check(const std::string& op, const std::string& ticket,
                         const std::string& password_hash, Clock::time_point now) {
  const Digest key = digest_of(ticket);
  const Digest hash = digest_of(password_hash);
  std::lock_guard lock(mutex_);
  const auto found = tickets_.find(std::string(key.begin(), key.end()));
  if (found == tickets_.end()) return false;
  if (found->second.expires <= now) {
    tickets_.erase(found);
    return false;
  }
  // A mismatch leaves the entry in place, so a wrong operator name does not end another's ticket.
  // The digests are compared in constant time.
  return found->second.op == op &&
         sodium_memcmp(found->second.password_hash.data(), hash.data(), hash.size()) == 0;
}

std::size_t LoginTickets::Size() const {
  std::lock_guard lock(mutex_);
  return tickets_.size();
}

}  // namespace appserver
