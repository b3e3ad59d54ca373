#pragma once
// The session file: what a login needs (server and how to verify it, operator, branch, product
// mask, database), as INI.
//
// Format: UTF-8 lines, `[section]` headers and `key=value` pairs; blanks around keys and values
// are dropped, so a value that must keep leading or trailing blanks is written between double
// quotes (`mask="99.99.999;0; "`) and the reader removes exactly one pair of enclosing quotes.
// Lines starting with `;` or `#` are comments. Unknown sections and keys are ignored.

#include <cstddef>
#include <string>

namespace session {

inline constexpr unsigned short kDefaultPort = 21190;
// The largest frame the client takes from the server or sends it, in MiB, unless the session
// says otherwise: the price calculation's list of a million products takes about 100.
inline constexpr std::size_t kDefaultMaxFrameMib = 256;
inline constexpr std::size_t kMaxFrameMibLimit = 4095;  // a frame's length has 32 bits

struct SessionFile {
  std::string host = "127.0.0.1";    // [server] host
  unsigned short port = kDefaultPort;  // [server] port
  std::size_t max_frame_mib = kDefaultMaxFrameMib;  // [server] max_frame_mib (optional)
  std::string operator_code;         // [login] operator (may be absent)
  std::string password;              // [login] password (absent: the shell asks for it)
  std::string branch;                // [login] branch
  std::string branch_name;           // [login] branch_name
  bool fixed_branch = false;         // [login] fixed_branch (true/false)
  std::string mask;                  // [products] mask
  std::string db_url;                // [database] url
  // How the client verifies the server (both empty: no TLS, for a server on this machine).
  // A relative ca_file is read from the session file's folder.
  std::string tls_ca_file;      // [tls] ca_file
  std::string tls_fingerprint;  // [tls] fingerprint: SHA-256 of the server's certificate
};

// Throws vcl::Exception with a Portuguese message naming the unreadable file or the missing key
// ("server.port"), vcl::EConvertError for a malformed value (the port, max_frame_mib,
// fixed_branch).
SessionFile ReadSessionFile(const std::string& path);

// Writes the file with mode 0600 (it holds a password); replaces an existing file atomically.
// Throws vcl::Exception when the file cannot be written or a value holds a line break.
void WriteSessionFile(const std::string& path, const SessionFile& file);

}  // namespace session
