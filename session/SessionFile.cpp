/*
 * Converts between INI text and a SessionFile. Reading flattens the lines into a map keyed
 * "section.key", then fills the fields from it, throwing when a required key is absent or a value
 * does not convert. Writing formats and checks the whole text first, then puts it in a temporary
 * file beside the target, which takes the target's name only after its bytes are flushed, so a
 * failure before the rename leaves an older file untouched.
 */
#include "session/SessionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace session {
namespace {

// The carriage return counts as a blank because the file is opened in binary mode, so lines ending
// in CRLF keep it after getline.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// A quote on one side only stays in the value, and the size test keeps a lone quote from matching
// as both ends.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Quotes only when trimming on reading would change the value.
std::string quote(const std::string& value) {
  // A leading quote forces quoting because unquote strips one pair: "a" is written as ""a"" and
  // comes back as "a". A quote only at the end needs none, since unquote wants both.
  const bool needs = !value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                                        kBlanks.find(value.back()) != std::string_view::npos ||
                                        value.front() == '"');
  return needs ? "\"" + value + "\"" : value;
}

using Entries = std::map<std::string, std::string, std::less<>>;

// Keys before any header get an empty section, as in ".host". A key given twice keeps its last
// value.
Entries parse(std::istream& in) {
  Entries entries;
  std::string section;
  std::string line;
  bool first_line = true;
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (first_line && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // UTF-8 BOM
    first_line = false;
    text = trim(text);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      // In [server] the closing bracket is at index 7, so 6 characters from index 1 are taken;
      // without one, the rest of the line is the name.
      const auto close = text.find(']');
      section = std::string(trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                                : close - 1)));
      continue;
    }
    const auto equal = text.find('=');
    if (equal == std::string_view::npos) continue;
    const std::string key = section + "." + std::string(trim(text.substr(0, equal)));
    entries[key] = unquote(trim(text.substr(equal + 1)));
  }
  return entries;
}

// Returns a reference into the map, so entries must outlive its use. Only absence throws: a line
// such as host= passes with an empty value.
const std::string& required_value(const Entries& entries, const std::string& key,
                                  const std::string& path) {
  const auto found = entries.find(key);
  if (found == entries.end()) {
    throw vcl::Exception("Arquivo de sessão " + path + ": falta a chave " + key + ".");
  }
  return found->second;
}

std::string optional_value(const Entries& entries, const std::string& key) {
  const auto found = entries.find(key);
  return found == entries.end() ? std::string() : found->second;
}

// from_chars stops at the first character that is not a digit, so 80x fails on ptr != end. Empty
// or overflowing text sets ec, and the range test stops 70000 before the cast could turn it into
// 4464.
unsigned short parse_port(const std::string& text, const std::string& path) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > 65535) {
    throw vcl::EConvertError("Arquivo de sessão " + path + ": porta inválida em server.port: " +
                             text + ".");
  }
  return static_cast<unsigned short>(value);
}

// A number of MiB from 1 to kMaxFrameMibLimit; absent, the default.
std::size_t parse_max_frame(const std::string& text, const std::string& path) {
  if (text.empty()) return kDefaultMaxFrameMib;
  std::size_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > kMaxFrameMibLimit) {
    throw vcl::EConvertError("Arquivo de sessão " + path +
                             ": valor inválido em server.max_frame_mib: " + text + " (de 1 a " +
                             std::to_string(kMaxFrameMibLimit) + " MiB).");
  }
  return value;
}

// The words are matched exactly, so True or YES throws; an absent or empty key means false.
bool parse_bool(const std::string& text, const std::string& path) {
  if (text.empty() || text == "false" || text == "0" || text == "no") return false;
  if (text == "true" || text == "1" || text == "yes") return true;
  throw vcl::EConvertError("Arquivo de sessão " + path +
                           ": valor inválido em login.fixed_branch: " + text + ".");
}

// parse works line by line, so the part of a value after a break would be read as a line of its
// own.
void check_value(const std::string& key, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw vcl::Exception("Valor com quebra de linha na chave " + key + " do arquivo de sessão.");
  }
}

std::string file_text(const SessionFile& file) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"server.host", file.host},          {"login.operator", file.operator_code},
      {"login.password", file.password},   {"login.branch", file.branch},
      {"login.branch_name", file.branch_name}, {"products.mask", file.mask},
      {"database.url", file.db_url},       {"tls.ca_file", file.tls_ca_file},
      {"tls.fingerprint", file.tls_fingerprint}};
  for (const auto& [key, value] : values) check_value(key, value);

  std::ostringstream text;
  // The mask is quoted whatever it holds; an empty one is written as "" and unquote turns that
  // back into an empty text.
  text << "[server]\n"
       << "host=" << quote(file.host) << "\n"
       << "port=" << file.port << "\n"
       << "max_frame_mib=" << file.max_frame_mib << "\n"
       << "[login]\n"
       << "operator=" << quote(file.operator_code) << "\n"
       << "password=" << quote(file.password) << "\n"
       << "branch=" << quote(file.branch) << "\n"
       << "branch_name=" << quote(file.branch_name) << "\n"
       << "fixed_branch=" << (file.fixed_branch ? "true" : "false") << "\n"
       << "[products]\n"
       << "mask=\"" << file.mask << "\"\n"
       << "[database]\n"
       << "url=" << quote(file.db_url) << "\n";
  if (!file.tls_ca_file.empty() || !file.tls_fingerprint.empty()) {
    text << "[tls]\n";
    if (!file.tls_ca_file.empty()) text << "ca_file=" << quote(file.tls_ca_file) << "\n";
    if (!file.tls_fingerprint.empty()) text << "fingerprint=" << quote(file.tls_fingerprint) << "\n";
  }
  return text.str();
}

// The temporary file of a write, removed unless it was renamed into place.
class TempFile {
 public:
  // The temporary name lies in the target's own folder because rename cannot cross file systems.
  // If mkstemp fails, the constructor throws and the destructor does not run, so nothing is
  // unlinked.
  explicit TempFile(const std::string& path) : path_(path), temp_(path + ".XXXXXX") {
    // mkstemp creates the file 0600 and exclusively, so the password is never readable by
    // others, not even for a moment.
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) fail("Não foi possível criar");
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(temp_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void Write(const std::string& content) {
    if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) fail("Não foi possível proteger");
    std::size_t written = 0;
    // write may accept only part of the content or be interrupted by a signal, so the loop resumes
    // after the bytes already counted.
    while (written < content.size()) {
      const ssize_t n = ::write(fd_, content.data() + written, content.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Não foi possível gravar");
      }
      written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename; otherwise a crash could leave the target's name on a file whose
    // content never reached the disk.
    if (::fsync(fd_) != 0) fail("Não foi possível gravar");
  }

  // Replaces any older file in one step.
  void RenameIntoPlace() {
    const int fd = fd_;
    // Reset before close is called, so that when close fails and fail throws, the destructor does
    // not close the same descriptor again.
    fd_ = -1;
    if (::close(fd) != 0) fail("Não foi possível gravar");
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail("Não foi possível gravar");
    renamed_ = true;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    // errno is turned into text first, since building the message could change it.
    const std::string reason = std::strerror(errno);
    throw vcl::Exception(std::string(what) + " o arquivo de sessão " + path_ + ": " + reason + ".");
  }

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool renamed_ = false;
};

}  // namespace

SessionFile ReadSessionFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw vcl::Exception("Não foi possível abrir o arquivo de sessão " + path + ".");
  }
  const Entries entries = parse(in);
  SessionFile file;
  file.host = required_value(entries, "server.host", path);
  file.port = parse_port(required_value(entries, "server.port", path), path);
  file.max_frame_mib = parse_max_frame(optional_value(entries, "server.max_frame_mib"), path);
  // Without a password (an office's system session) the shell asks for operator and password.
  file.operator_code = optional_value(entries, "login.operator");
  file.password = optional_value(entries, "login.password");
  file.branch = required_value(entries, "login.branch", path);
  file.branch_name = optional_value(entries, "login.branch_name");
  file.fixed_branch = parse_bool(optional_value(entries, "login.fixed_branch"), path);
  file.mask = required_value(entries, "products.mask", path);
  file.db_url = required_value(entries, "database.url", path);
  file.tls_ca_file = optional_value(entries, "tls.ca_file");
  // With the session file /etc/app/s.ini, ../ca.pem becomes /etc/ca.pem. Writing the struct back
  // stores this joined path, not the relative one.
  if (!file.tls_ca_file.empty() && std::filesystem::path(file.tls_ca_file).is_relative()) {
    file.tls_ca_file =
        (std::filesystem::path(path).parent_path() / file.tls_ca_file).lexically_normal().string();
  }
  file.tls_fingerprint = optional_value(entries, "tls.fingerprint");
  return file;
}

void WriteSessionFile(const std::string& path, const SessionFile& file) {
  const std::string content = file_text(file);
  TempFile temp(path);
  temp.Write(content);
  temp.RenameIntoPlace();
}

}  // namespace session
