#pragma once
// The server's certificate and key as the program is given them, and the demo pair it creates.

#include <string>
#include <vector>

namespace appserver {

// The files to serve with, or those --init-demo creates.
struct TlsFiles {
  std::string certificate;
  std::string key;
  bool Given() const { return !certificate.empty(); }
};

// The password crosses the network in the hello: off loopback only under TLS.
// EInvalidOperation naming the options when the files do not allow listening on `listen_host`.
void CheckTls(const std::string& listen_host, const TlsFiles& tls);

// The names a client may reach this machine by: loopback, the machine's name (empty: unknown)
// and the address listened on, unless it is every address.
std::vector<std::string> DemoCertificateNames(const std::string& listen_host,
                                              const std::string& machine_name);

// A new self-signed pair at the paths of `tls`, neither of which may exist yet (the key readable
// by its owner only); its fingerprint.
std::string CreateDemoCertificate(const TlsFiles& tls, const std::string& listen_host);

}  // namespace appserver
