/*
 * Builds the TLS contexts of both ends, makes a self-signed server certificate, and turns
 * certificates into SHA-256 fingerprint text. ForServer and ForClient start from common_settings
 * and then add what their own end needs. CreateSelfSignedCertificate builds and signs in memory
 * and touches the disk only once that has succeeded. FingerprintOf and NormalFingerprint produce
 * the same form, lower-case hex without colons, so their results compare as plain strings.
 * Failures to create or read files raise vcl::ESocketError, while text or a host name that cannot
 * be interpreted gives nullopt.
 */
#include "net/Tls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "net/Stream.h"
#include "platform/Exceptions.h"
#include "platform/ScopeGuard.h"

namespace net {

namespace {

// What both ends ask of every connection.
void common_settings(asio::ssl::context& context) {
  SSL_CTX* ctx = context.native_handle();
  // A peer that offers nothing newer than TLS 1.1 fails the handshake.
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A peer that closes without a close_notify is an ordinary close: the frames' lengths tell
  // a cut stream anyway.
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION |
                               SSL_OP_IGNORE_UNEXPECTED_EOF);
  // An encrypted key would otherwise make OpenSSL ask for its pass phrase on the terminal.
  context.set_password_callback(
      [](std::size_t, asio::ssl::context::password_purpose) { return std::string(); });
}

// Turns an OpenSSL free function into a deleter type without state. unique_ptr does not call it
// for null, so an Owned can wrap the result of a failed allocation and be tested afterwards.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

// BIO_free returns an int, which does not match the void function that Freer takes, hence the
// wrapper.
void free_bio(BIO* bio) { BIO_free(bio); }
void free_names(GENERAL_NAMES* names) { GENERAL_NAMES_free(names); }

// Callers rely on this not returning: they use the pointers they tested without a further check,
// and unwinding frees what their Owned objects hold.
[[noreturn]] void cannot_create(const std::string& what) {
  throw vcl::ESocketError("Não foi possível criar o certificado do servidor: " + what + ".");
}

// The subject alternative names: an address where the text is one, a DNS name otherwise.
Owned<GENERAL_NAMES, free_names> alternative_names(const std::vector<std::string>& names) {
  Owned<GENERAL_NAMES, free_names> all(sk_GENERAL_NAME_new_null());
  if (!all) cannot_create("memória insuficiente");
  for (const std::string& name : names) {
    Owned<GENERAL_NAME, GENERAL_NAME_free> entry(GENERAL_NAME_new());
    if (!entry) cannot_create("memória insuficiente");
    if (ASN1_OCTET_STRING* address = a2i_IPADDRESS(name.c_str())) {
      GENERAL_NAME_set0_value(entry.get(), GEN_IPADD, address);
    } else {
      ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
      if (!dns || ASN1_STRING_set(dns, name.data(), static_cast<int>(name.size())) != 1) {
        // The string still belongs to this function here; ownership passes to the entry only with
        // the set0 call below. Freeing null is allowed, so one branch serves both failures.
        ASN1_IA5STRING_free(dns);
        cannot_create("nome inválido " + name);
      }
      GENERAL_NAME_set0_value(entry.get(), GEN_DNS, dns);
    }
    if (sk_GENERAL_NAME_push(all.get(), entry.get()) == 0) cannot_create("memória insuficiente");
    // The stack owns the entry only after a successful push. Releasing earlier would leak it on
    // failure, and not releasing would free it twice.
    entry.release();
  }
  return all;
}

std::string pem_text(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is
  // freed.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Creates the file exclusively with the mode given, whatever the umask.
void write_new_file(const std::string& path, const std::string& content, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) cannot_create(path + ": " + std::strerror(errno));
  // open reduces the mode by the umask: 0644 under umask 077 would give 0600. fchmod sets the full
  // mode.
  bool ok = ::fchmod(fd, mode) == 0;
  // write may take only part of the data, so each round continues from the bytes already written.
  // An interrupted call is repeated; an error or a count of zero ends the loop with ok false.
  for (std::size_t written = 0; ok && written < content.size();) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // The system call stands first in the condition, so the file is synced and closed even after a
  // failed write, while ok stays false once it is false.
  ok = ::fsync(fd) == 0 && ok;
  // close and unlink may change errno, so it is copied before them for the message.
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  // A partial file must go: O_EXCL would make the next attempt fail on it.
  if (!ok) {
    ::unlink(path.c_str());
    cannot_create(path + ": " + std::strerror(saved));
  }
}

}  // namespace

std::string CreateSelfSignedCertificate(const std::string& certificate_file,
                                        const std::string& key_file,
                                        const std::vector<std::string>& names, int days) {
  if (names.empty()) cannot_create("nenhum nome informado");
  const Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  const Owned<X509, X509_free> certificate(X509_new());
  const Owned<BIGNUM, BN_free> serial(BN_new());
  if (!key || !certificate || !serial) cannot_create("memória insuficiente");
  X509* x = certificate.get();
  // This points into the certificate, so the name is filled in place and not freed separately.
  X509_NAME* subject = X509_get_subject_name(x);
  X509V3_CTX extensions;
  X509V3_set_ctx_nodb(&extensions);
  // Issuer and subject are the same certificate, as befits a self-signed one; the "hash" key
  // identifier below is computed from this subject.
  X509V3_set_ctx(&extensions, x, x, nullptr, nullptr, 0);
  const auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &extensions, nid, value);
    // X509_add_ext stores a copy, so the extension is freed whether or not it was added.
    const bool added = ext && X509_add_ext(x, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
  };
  // The chain stops at the first failure, and its order matters. The public key is set before the
  // key identifier is hashed from it, the common name is added before the subject is copied as
  // issuer, and the signature comes last because it covers everything else. A 127-bit serial stays
  // positive and fits the 20 bytes X.509 allows.
  const bool built =
      X509_set_version(x, X509_VERSION_3) == 1 &&
      BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x)) != nullptr &&
      // An hour back, for clocks a little behind the server's.
      X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(days) * 86400) != nullptr &&
      X509_set_pubkey(x, key.get()) == 1 &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(names.front().c_str()),
                                 -1, -1, 0) == 1 &&
      X509_set_issuer_name(x, subject) == 1 &&
      X509_add1_ext_i2d(x, NID_subject_alt_name, alternative_names(names).get(), 0,
                        X509V3_ADD_DEFAULT) == 1 &&
      add(NID_basic_constraints, "critical,CA:FALSE") &&
      add(NID_key_usage, "critical,digitalSignature") &&
      add(NID_ext_key_usage, "serverAuth") && add(NID_subject_key_identifier, "hash") &&
      X509_sign(x, key.get(), EVP_sha256()) > 0;
  if (!built) cannot_create("falha do OpenSSL");

  const Owned<BIO, free_bio> key_pem(BIO_new(BIO_s_mem()));
  const Owned<BIO, free_bio> certificate_pem(BIO_new(BIO_s_mem()));
  if (!key_pem || !certificate_pem ||
      PEM_write_bio_PrivateKey(key_pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_X509(certificate_pem.get(), x) != 1) {
    cannot_create("falha do OpenSSL");
  }
  // The key is written first, and the guard that removes it is set up only afterwards. A key file
  // that already existed therefore makes this call fail without being deleted.
  write_new_file(key_file, pem_text(key_pem.get()), S_IRUSR | S_IWUSR);
  {
    // No key is left behind without its certificate.
    const vcl::ScopeFail remove_key([&] { ::unlink(key_file.c_str()); });
    write_new_file(certificate_file, pem_text(certificate_pem.get()),
                   S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  }
  return FingerprintOf(x);
}

TlsContext TlsContext::ForServer(const std::string& certificate_file, const std::string& key_file) {
  asio::ssl::context context(asio::ssl::context::tls_server);
  common_settings(context);
  asio::error_code ec;
  context.use_certificate_chain_file(certificate_file, ec);
  if (ec) {
    throw vcl::ESocketError("Não foi possível ler o certificado do servidor em " +
                            certificate_file + ".");
  }
  // OpenSSL checks the key against the certificate as it loads it.
  context.use_private_key_file(key_file, asio::ssl::context::pem, ec);
  // Asio passes the packed OpenSSL error on as the value of ec, so the reason can be extracted. A
  // mismatched pair gets its own message before the general one for an unreadable key.
  if (ec && ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) {
    throw vcl::ESocketError("A chave " + key_file + " não corresponde ao certificado " +
                            certificate_file + ".");
  }
  if (ec) {
    throw vcl::ESocketError("Não foi possível ler a chave do servidor em " + key_file +
                            " (PEM sem senha).");
  }
  // Our clients open a connection per screen and keep it: resuming sessions saves nothing.
  SSL_CTX_set_num_tickets(context.native_handle(), 0);
  SSL_CTX_set_session_cache_mode(context.native_handle(), SSL_SESS_CACHE_OFF);
  return TlsContext(std::move(context));
}

TlsContext TlsContext::ForClient(const std::string& ca_file) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  common_settings(context);
  if (ca_file.empty()) {
    // The handshake then accepts whatever certificate the server presents, so its identity has to
    // be established afterwards, for instance by comparing its fingerprint with a known one.
    context.set_verify_mode(asio::ssl::verify_none);
    return TlsContext(std::move(context));
  }
  asio::error_code ec;
  context.load_verify_file(ca_file, ec);
  if (ec) throw vcl::ESocketError("Não foi possível ler os certificados de " + ca_file + ".");
  context.set_verify_mode(asio::ssl::verify_peer);
  // The file may hold the server's own certificate rather than the authority that signed it.
  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context.native_handle()),
                              X509_V_FLAG_PARTIAL_CHAIN);
  return TlsContext(std::move(context));
}

// Writes the high half of each byte first, so 0xa7 gives "a7" and the 32 bytes give 64 digits. An
// empty result means that the digest failed.
std::string FingerprintOf(X509* certificate) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (X509_digest(certificate, EVP_sha256(), digest.data(), &size) != 1) return {};
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

std::string CertificateFileFingerprint(const std::string& path) {
  const Owned<BIO, free_bio> file(BIO_new_file(path.c_str(), "r"));
  const Owned<X509, X509_free> certificate(
      file ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
  // A file that cannot be opened, holds no certificate or cannot be digested ends in an empty text
  // here, and so in one error.
  const std::string fingerprint = certificate ? FingerprintOf(certificate.get()) : std::string();
  if (fingerprint.empty())
    throw vcl::ESocketError("Não foi possível ler o certificado em " + path + ".");
  return fingerprint;
}

std::optional<std::string> NormalFingerprint(std::string_view text) {
  std::string hex;
  for (const char c : text) {
    // Colons are skipped wherever they stand; only the count of digits is checked at the end.
    // "AB:CD" becomes "abcd" and is refused for having 4 digits instead of 64.
    if (c == ':') continue;
    // The cast is needed because isxdigit and tolower are undefined for negative char values.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (hex.size() != 64) return std::nullopt;
  return hex;
}

std::optional<bool> IsLoopbackHost(const std::string& host) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code ec;
  const auto endpoints = resolver.resolve(host, "0", asio::ip::tcp::resolver::passive, ec);
  if (ec || endpoints.empty()) return std::nullopt;
  return endpoints.begin()->endpoint().address().is_loopback();
}

}  // namespace net
