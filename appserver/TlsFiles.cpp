#include "appserver/TlsFiles.h"

#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "net/Tls.h"
#include "platform/Exceptions.h"

namespace appserver {

namespace {

std::string machine_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return "";
  return name.data();
}

}  // namespace

void CheckTls(const std::string& listen_host, const TlsFiles& tls) {
  if (tls.certificate.empty() != tls.key.empty())
    throw vcl::EInvalidOperation("Informe --tls-cert e --tls-key juntos.");
  if (tls.Given() || net::IsLoopbackHost(listen_host).value_or(true)) return;
  throw vcl::EInvalidOperation("Escutar em " + listen_host +
                               " exige TLS, pois o endereço não é de loopback: informe o "
                               "certificado e a chave do servidor (--tls-cert e --tls-key).");
}

std::vector<std::string> DemoCertificateNames(const std::string& listen_host,
                                              const std::string& machine_name) {
  std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
  if (!machine_name.empty()) names.push_back(machine_name);
  const bool wildcard = listen_host == "0.0.0.0" || listen_host == "::";
  if (!wildcard && std::find(names.begin(), names.end(), listen_host) == names.end())
    names.push_back(listen_host);
  return names;
}

std::string CreateDemoCertificate(const TlsFiles& tls, const std::string& listen_host) {
  for (const std::string& path : {tls.certificate, tls.key}) {
    if (std::filesystem::exists(path)) {
      throw vcl::EInvalidOperation("O arquivo " + path +
                                   " já existe; informe em --tls-cert e --tls-key arquivos novos.");
    }
  }
  const std::string fingerprint = net::CreateSelfSignedCertificate(
      tls.certificate, tls.key, DemoCertificateNames(listen_host, machine_name()));
  spdlog::info("self-signed certificate {} and key {} created (SHA-256 {})", tls.certificate,
               tls.key, fingerprint);
  return fingerprint;
}

}  // namespace appserver
