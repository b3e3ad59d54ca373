#pragma once
// TLS on the wire: the certificate checks both ends share (docs/protocol.md, "TLS").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The SHA-256 of the DER encoding of the first certificate of a PEM file, as 64 lower-case hex
// digits. ESocketError when the file holds no readable certificate.
std::string CertificateFileFingerprint(const std::string& path);

// A fingerprint as people write it (either case, bytes optionally separated by colons) in the
// form above; nullopt unless it is 32 bytes of hex.
std::optional<std::string> NormalFingerprint(std::string_view text);

// Writes a new self-signed certificate and its private key (ECDSA P-256, SHA-256) as PEM files,
// valid for `days` for the host names and addresses given (the first one is also its common
// name). Neither file may exist yet: the key is created with mode 0600, the certificate 0644.
// Returns the certificate's fingerprint; ESocketError when a file cannot be written.
std::string CreateSelfSignedCertificate(const std::string& certificate_file,
                                        const std::string& key_file,
                                        const std::vector<std::string>& names, int days = 3650);

// Whether the address a server would listen on for this host is a loopback one (127.0.0.0/8,
// ::1); nullopt when the host does not resolve.
std::optional<bool> IsLoopbackHost(const std::string& host);

}  // namespace net
