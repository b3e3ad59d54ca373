/*
 * Keeps operators' passwords as Argon2id hashes in OPERADOR and their right to undo others' work
 * as a flag in PERMOPERADOR. SaveOperator validates the code, passes the password through
 * CheckNewPassword and stores what HashPassword returns. At login VerifyOperator reads that text
 * back and hands it to PasswordMatches, which splits it with parse_hash and repeats the
 * computation with the salt and costs found in it. Failures are thrown as vcl::Exception with a
 * message in Portuguese, while a wrong password or an unknown operator is a plain false.
 */
#include "appserver/Operators.h"

#include <sodium.h>
#include <soci/soci.h>

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "platform/VariantMsgpack.h"

namespace appserver {
namespace {

// Both limits count characters, not bytes: eight times "ã" is 16 bytes and just long enough.
constexpr std::size_t kMinPasswordLength = 8;
// A hello carries the module's name, the code and the password in the few KiB the server reads
// before a login: a thousand characters of four bytes still fit (tests/appserver/LoginTest).
constexpr std::size_t kMaxPasswordLength = 1000;

// Unicode's White_Space characters, and the control characters, which no one types as a
// password's only content on purpose.
bool is_blank(char32_t c) {
  // The scattered code points are listed; the default branch holds the ranges, where 0x20 and
  // below takes in the space, tab and line breaks.
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c <= 0x20 || c == 0x7F || (c >= 0x2000 && c <= 0x200A);
  }
}

// The parts of a hash made by crypto_pwhash_str: "$argon2id$v=19$m=KIB,t=OPS,p=1$SALT$HASH".
struct StoredHash {
  unsigned long long ops = 0;
  // In KiB as the text has it; crypto_pwhash wants bytes, so PasswordMatches multiplies by 1024.
  unsigned long long mem_kib = 0;
  std::vector<unsigned char> salt, hash;
};

// Consumes the prefix when it is there and leaves the text alone otherwise, so parse_hash can
// chain the steps with && and stop at the first that fails.
bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool take_number(std::string_view& text, unsigned long long& value) {
  // from_chars accepts no blank or plus sign before the digits and reports a number too large for
  // the type as an error, so neither passes as a value.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool take_base64(std::string_view& text, std::vector<unsigned char>& out) {
  // The salt ends at the next '$'; the hash has none after it, find gives npos and the minimum
  // takes the rest of the text.
  const std::size_t length = std::min(text.find('$'), text.size());
  // Base64 text is longer than what it encodes, so its length is room enough: 22 characters decode
  // to a 16-byte salt. The second resize cuts the excess.
  out.resize(length);
  std::size_t decoded = 0;
  // With no end pointer passed, libsodium fails on characters it cannot decode instead of stopping
  // quietly before them.
  if (sodium_base642bin(out.data(), out.size(), text.data(), length, nullptr, &decoded, nullptr,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
    return false;
  out.resize(decoded);
  text.remove_prefix(length);
  return true;
}

std::optional<StoredHash> parse_hash(std::string_view text) {
  StoredHash h;
  // The terms run in the order of the text, each eating its part, and text.empty() refuses
  // anything left over. The salt must have its exact size because crypto_pwhash takes a bare
  // pointer and reads crypto_pwhash_SALTBYTES from it. The costs are held to libsodium's limits,
  // so a damaged row counts as an unknown format and not as a failed computation.
  if (take(text, "$argon2id$v=19$m=") && take_number(text, h.mem_kib) && take(text, ",t=") &&
      take_number(text, h.ops) && take(text, ",p=1$") && take_base64(text, h.salt) &&
      take(text, "$") && take_base64(text, h.hash) && text.empty() &&
      h.salt.size() == crypto_pwhash_SALTBYTES && h.hash.size() >= crypto_pwhash_BYTES_MIN &&
      h.hash.size() <= 64 && h.ops >= crypto_pwhash_OPSLIMIT_MIN &&
      h.ops <= crypto_pwhash_OPSLIMIT_MAX && h.mem_kib >= crypto_pwhash_MEMLIMIT_MIN / 1024 &&
      h.mem_kib <= crypto_pwhash_MEMLIMIT_MAX / 1024)
    return h;
  return std::nullopt;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  // libsodium draws a new salt on each call, so the same password gives a different text every
  // time and two hashes cannot be compared as strings. Salt and costs are part of the text: other
  // limits here would leave the stored hashes verifiable.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw vcl::Exception("Memória insuficiente para gerar o hash da senha.");
  }
  return hash;
}

void InitCrypto() {
  // sodium_init returns 1 when the library is already initialised, so a repeated call passes; a
  // negative result is the failure.
  if (sodium_init() < 0) throw vcl::Exception("Falha ao iniciar a biblioteca libsodium.");
}

std::string GeneratePassword(std::size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string password;
  password.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    // sizeof counts the terminating zero, hence the minus one: indexes run from 0 to 61.
    // randombytes_uniform favours no character, as a plain remainder would.
    password += kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  }
  return password;
}

void CheckNewPassword(const std::string& password) {
  // The session file and the login window hold text: other bytes could never be sent.
  if (!vcl::IsValidUtf8(password))
    throw vcl::Exception("A senha do operador não é texto UTF-8 válido.");
  // Stops at the first character that is not blank. An empty password never enters the loop and so
  // gets the message about blanks, not the one about length.
  bool blank = true;
  for (std::size_t at = 0; at < password.size() && blank;) {
    const vcl::Utf8Char c = vcl::Utf8Decode(password, at);
    blank = is_blank(c.code_point);
    at += c.length;
  }
  if (blank) throw vcl::Exception("A senha do operador não pode ficar em branco.");
  const std::size_t length = vcl::Utf8Length(password);
  if (length > kMaxPasswordLength) {
    throw vcl::Exception("A senha do operador deve ter no máximo " +
                         std::to_string(kMaxPasswordLength) + " caracteres.");
  }
  if (length < kMinPasswordLength) {
    throw vcl::Exception("A senha do operador deve ter pelo menos " +
                         std::to_string(kMinPasswordLength) + " caracteres.");
  }
}

void SaveOperator(soci::session& sql, const std::string& code, const std::string& name,
                  const std::string& password) {
  if (code.empty() || code.size() > 10) {
    throw vcl::Exception("Código do operador deve ter de 1 a 10 caracteres.");
  }
  // A code the hello cannot carry, or one nobody can type, could never log in.
  if (!vcl::IsValidUtf8(code)) throw vcl::Exception("O código do operador não é texto UTF-8 válido.");
  for (std::size_t at = 0; at < code.size();) {
    const vcl::Utf8Char c = vcl::Utf8Decode(code, at);
    // Of 0x80 to 0x9F is_blank knows just 0x85; the last range refuses the rest of those control
    // characters.
    if (is_blank(c.code_point) || c.code_point < 0x20 || (c.code_point >= 0x7f && c.code_point < 0xa0)) {
      throw vcl::Exception("O código do operador não pode ter espaços nem caracteres de controle.");
    }
    at += c.length;
  }
  // Checked before hashing, which is slow and memory-hungry by design.
  CheckNewPassword(password);
  const std::string hash = HashPassword(password);
  // For an existing code the conflict branch changes the hash alone: the name passed in is not
  // written.
  sql << "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH) VALUES (:c, :n, :h) "
         "ON CONFLICT (CDOPERADOR) DO UPDATE SET DSSENHAHASH = excluded.DSSENHAHASH",
      soci::use(code), soci::use(name), soci::use(hash);
}

bool MayUndoOthers(soci::session& sql, const std::string& code) {
  std::string allowed;
  sql << "SELECT IDESTORNAOUTROS FROM PERMOPERADOR WHERE CDOPERADOR = :c", soci::use(code),
      soci::into(allowed);
  // A missing row and a stored "N" give the same answer; nothing but an exact "S" grants the
  // permission.
  return sql.got_data() && allowed == "S";
}

void SetMayUndoOthers(soci::session& sql, const std::string& code, bool allowed) {
  long long known = 0;
  // Counted first so that an unknown code raises a clear message before anything is written.
  sql << "SELECT count(*) FROM OPERADOR WHERE CDOPERADOR = :c", soci::use(code), soci::into(known);
  if (known == 0) throw vcl::Exception("Operador " + code + " não cadastrado.");
  const std::string flag = allowed ? "S" : "N";
  // Withdrawing the permission stores "N" and keeps the row, so the same statement serves the
  // first setting and later changes.
  sql << "INSERT INTO PERMOPERADOR (CDOPERADOR, IDESTORNAOUTROS) VALUES (:c, :s) "
         "ON CONFLICT (CDOPERADOR) DO UPDATE SET IDESTORNAOUTROS = excluded.IDESTORNAOUTROS",
      soci::use(code), soci::use(flag);
}

bool PasswordMatches(const std::string& stored_hash, const std::string& password) {
  // crypto_pwhash_str_verify answers a failure to compute the hash (out of memory) as a
  // mismatch; computed here, the two are told apart.
  const std::optional<StoredHash> h = parse_hash(stored_hash);
  if (!h) throw vcl::Exception("Hash de senha de operador em formato desconhecido.");
  // As long as the stored hash, because the output length is an input to Argon2 and the comparison
  // below reads that many bytes from both.
  std::vector<unsigned char> computed(h->hash.size());
  if (crypto_pwhash(computed.data(), computed.size(), password.data(), password.size(),
                    h->salt.data(), h->ops, static_cast<std::size_t>(h->mem_kib) * 1024u,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw vcl::Exception("Memória insuficiente para verificar a senha do operador.");
  }
  // sodium_memcmp takes the same time wherever the first difference lies, which memcmp does not
  // promise.
  return sodium_memcmp(computed.data(), h->hash.data(), computed.size()) == 0;
}

bool VerifyOperator(soci::session& sql, const std::string& code, const std::string& password,
                    const std::string& absent_hash) {
  std::string hash;
  // With an indicator a NULL hash is reported here instead of raising an error in SOCI, and the
  // operator then counts as unknown.
  soci::indicator ind = soci::i_null;
  sql << "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = :c", soci::use(code),
      soci::into(hash, ind);
  const bool known = sql.got_data() && ind == soci::i_ok;
  // Computed before `known` is looked at: joined into one && expression, an unknown operator would
  // skip the slow hash and answer sooner. absent_hash must be a well-formed hash too, or
  // PasswordMatches throws for unknown codes.
  const bool match = PasswordMatches(known ? hash : absent_hash, password);
  // `known` is still needed, since a password that happens to match absent_hash must not log
  // anyone in.
  return known && match;
}

}  // namespace appserver
