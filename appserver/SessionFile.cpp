/*
 * Reads and writes the login settings as INI text. Reading flattens the file into a map keyed
 * "section.key", then picks the required and optional entries out of it and converts the port and
 * the flag. Writing checks the values, builds the whole text in memory, puts it in a temporary
 * file beside the target and renames that over it, so a failure before the rename leaves the old
 * file in place. Quote and Unquote have to stay a matching pair, or blanks at the ends of a value
 * are lost between the two.
 */
#include "appserver/SessionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace appserver {
namespace {

constexpr std::string_view kBlanks = " \t\r";

// A text of nothing but blanks gives an empty view. Carriage return counts as a blank, which
// removes the line ends of CRLF files read in binary mode.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string Unquote(std::string_view value) {
  // The length test keeps a lone quote from being taken as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// Quotes only when trimming on reading would change the value.
std::string Quote(const std::string& value) {
  // A leading quote also forces quoting: the value "x" with its own quotes is written as ""x"",
  // and the reader strips one pair and gets the original back.
  const bool needs = !value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                                        kBlanks.find(value.back()) != std::string_view::npos ||
                                        value.front() == '"');
  return needs ? "\"" + value + "\"" : value;
}

using Entries = std::map<std::string, std::string, std::less<>>;

// Later duplicates overwrite earlier ones. A key that appears before any section header is stored
// with a leading dot, such as ".host", which no lookup asks for.
Entries Parse(std::istream& in) {
  Entries entries;
  std::string section;
  std::string line;
  bool first_line = true;
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (first_line && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // UTF-8 BOM
    first_line = false;
    text = Trim(text);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      // A header without its closing bracket takes the rest of the line as its name. "[ login ]"
      // has the bracket at position 8, so 7 characters are cut out and trimmed to "login".
      const auto close = text.find(']');
      section = std::string(Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                                : close - 1)));
      continue;
    }
    // Splitting at the first equals sign lets the value contain more of them: "url=a=b" gives key
    // "url" and value "a=b".
    const auto equal = text.find('=');
    if (equal == std::string_view::npos) continue;
    const std::string key = section + "." + std::string(Trim(text.substr(0, equal)));
    entries[key] = Unquote(Trim(text.substr(equal + 1)));
  }
  return entries;
}

// Just the presence of the key is required; "host=" passes with an empty value. The reference
// points into `entries` and is valid as long as the map is.
const std::string& Required(const Entries& entries, const std::string& key,
                            const std::string& path) {
  const auto found = entries.find(key);
  if (found == entries.end()) {
    throw std::runtime_error("Arquivo de sessão " + path + ": falta a chave " + key + ".");
  }
  return found->second;
}

std::string Optional(const Entries& entries, const std::string& key) {
  const auto found = entries.find(key);
  return found == entries.end() ? std::string() : found->second;
}

// from_chars takes neither a sign nor leading blanks for an unsigned value, and `ptr != end`
// catches trailing characters, so "80x" is refused. The accepted range is 1 to 65535.
unsigned short ParsePort(const std::string& text, const std::string& path) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value == 0 || value > 65535) {
    throw std::runtime_error("Arquivo de sessão " + path + ": porta inválida em server.port: " +
                             text + ".");
  }
  return static_cast<unsigned short>(value);
}

// A missing key arrives here as an empty string and means false. The words are case-sensitive, so
// "True" is an error.
bool ParseBool(const std::string& text, const std::string& path) {
  if (text.empty() || text == "false" || text == "0" || text == "no") return false;
  if (text == "true" || text == "1" || text == "yes") return true;
  throw std::runtime_error("Arquivo de sessão " + path +
                           ": valor inválido em login.fixed_branch: " + text + ".");
}

// The format has one line per entry, so a line break inside a value would end it early and turn
// the rest into a line of its own.
void CheckValue(const std::string& key, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw std::runtime_error("Valor com quebra de linha na chave " + key +
                             " do arquivo de sessão.");
  }
}

}  // namespace

SessionFile ReadSessionFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("Não foi possível abrir o arquivo de sessão " + path + ".");
  }
  const Entries entries = Parse(in);
  SessionFile session;
  session.host = Required(entries, "server.host", path);
  session.port = ParsePort(Required(entries, "server.port", path), path);
  session.operator_code = Required(entries, "login.operator", path);
  session.password = Required(entries, "login.password", path);
  session.branch = Required(entries, "login.branch", path);
  session.branch_name = Optional(entries, "login.branch_name");
  session.fixed_branch = ParseBool(Optional(entries, "login.fixed_branch"), path);
  session.mask = Required(entries, "products.mask", path);
  session.db_url = Required(entries, "database.url", path);
  return session;
}

void WriteSessionFile(const std::string& path, const SessionFile& session) {
  // Port and fixed_branch are not in this list because the program formats them itself and they
  // cannot hold a line break.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"server.host", session.host},          {"login.operator", session.operator_code},
      {"login.password", session.password},   {"login.branch", session.branch},
      {"login.branch_name", session.branch_name}, {"products.mask", session.mask},
      {"database.url", session.db_url}};
  for (const auto& [key, value] : values) CheckValue(key, value);

  std::ostringstream text;
  // The mask is quoted whatever it contains, as its trailing blank can be significant; the other
  // texts are quoted when Quote finds it necessary.
  text << "[server]\n"
       << "host=" << Quote(session.host) << "\n"
       << "port=" << session.port << "\n"
       << "[login]\n"
       << "operator=" << Quote(session.operator_code) << "\n"
       << "password=" << Quote(session.password) << "\n"
       << "branch=" << Quote(session.branch) << "\n"
       << "branch_name=" << Quote(session.branch_name) << "\n"
       << "fixed_branch=" << (session.fixed_branch ? "true" : "false") << "\n"
       << "[products]\n"
       << "mask=\"" << session.mask << "\"\n"
       << "[database]\n"
       << "url=" << Quote(session.db_url) << "\n";
  const std::string content = text.str();

  // mkstemp creates the file 0600 and exclusively, so the password is never readable by others,
  // not even for a moment; the rename then replaces any older file in one step.
  std::string temp = path + ".XXXXXX";
  // mkstemp replaces the X characters in `temp` with the name it chose. The file lies in the
  // target's directory, which keeps the later rename within one file system.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    throw std::runtime_error("Não foi possível criar o arquivo de sessão " + path + ": " +
                             std::strerror(errno) + ".");
  }
  const auto fail = [&](const char* what) {
    // Saved first, because close and unlink may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    throw std::runtime_error(std::string(what) + " o arquivo de sessão " + path + ": " + reason +
                             ".");
  };
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) fail("Não foi possível proteger");
  std::size_t written = 0;
  while (written < content.size()) {
    // write may accept fewer bytes than offered, so the loop continues from the count reached so
    // far. An interrupted call is repeated, not treated as a failure.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Não foi possível gravar");
    }
    written += static_cast<std::size_t>(n);
  }
  // The content is flushed to disk before the rename, so the final name does not come to refer to
  // data that is still unwritten.
  if (::fsync(fd) != 0) fail("Não foi possível gravar");
  // Handled without `fail`, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("Não foi possível gravar o arquivo de sessão " + path + ": " + reason +
                             ".");
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("Não foi possível gravar o arquivo de sessão " + path + ": " + reason +
                             ".");
  }
}

}  // namespace appserver
