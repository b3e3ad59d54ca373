#include "appserver/Operators.h"

#include <sodium.h>
#include <soci/soci.h>

#include "platform/Exceptions.h"

namespace appserver {

std::string HashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw vcl::Exception("Memória insuficiente para gerar o hash da senha.");
  }
  return hash;
}

void InitCrypto() {
  if (sodium_init() < 0) throw vcl::Exception("Falha ao iniciar a biblioteca libsodium.");
}

std::string GeneratePassword(std::size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string password;
  password.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    password += kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  }
  return password;
}

void SaveOperator(soci::session& sql, const std::string& code, const std::string& name,
                  const std::string& password) {
  if (code.empty() || code.size() > 10) {
    throw vcl::Exception("Código do operador deve ter de 1 a 10 caracteres.");
  }
  if (password.empty()) throw vcl::Exception("Senha do operador deve ser informada.");
  const std::string hash = HashPassword(password);
  sql << "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH) VALUES (:c, :n, :h) "
         "ON CONFLICT (CDOPERADOR) DO UPDATE SET DSSENHAHASH = excluded.DSSENHAHASH",
      soci::use(code), soci::use(name), soci::use(hash);
}

bool VerifyOperator(soci::session& sql, const std::string& code, const std::string& password,
                    const std::string& absent_hash) {
  std::string hash;
  soci::indicator ind = soci::i_null;
  sql << "SELECT DSSENHAHASH FROM OPERADOR WHERE CDOPERADOR = :c", soci::use(code),
      soci::into(hash, ind);
  const bool known = sql.got_data() && ind == soci::i_ok;
  const std::string& against = known ? hash : absent_hash;
  const bool match =
      crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
  return known && match;
}

}  // namespace appserver
