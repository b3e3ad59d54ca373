/*
 * Reads the configuration file into a list of key, value and line number, and answers questions
 * about the raw command line. ReadConfigFile handles one line at a time and throws at the first
 * malformed one, so a caller gets either the complete list or an error. Keys are checked for their
 * form alone; IsCommandOption and CommandLineGives let the caller decide which entries apply.
 */
#include "appserver/ServerConfig.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace appserver {

namespace {

// The carriage return is here because the file is opened in binary mode, where lines ending in
// CRLF keep it.
constexpr std::string_view kBlanks = " \t\r";

// The result is a view into the caller's buffer and lasts no longer than that. For " db " first is
// 1 and last is 2, giving two characters from position 1.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// A leading dash is refused, so "--db" copied from a command line is reported rather than stored
// as an unknown key.
bool is_key(std::string_view key) {
  if (key.empty() || key.front() == '-') return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

constexpr std::array<std::string_view, 12> kCommands = {
    "help",   "version", "config",  "init-demo",      "products",    "session-out",
    "add-operator", "backup", "restore", "backup-nightly", "check-config", "operator-may-undo"};

}  // namespace

// The pointer refers into entries, so adding an entry may invalidate it.
const ConfigEntry* ConfigFile::Find(const std::string& key) const {
  for (const ConfigEntry& e : entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

std::string ConfigMessage(const std::string& path, int line, const std::string& text) {
  return "Arquivo de configuração " + path + ", linha " + std::to_string(line) + ": " + text;
}

ConfigFile ReadConfigFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EConfigError("Não foi possível ler o arquivo de configuração " + path + ".");
  ConfigFile file;
  file.path = path;
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string_view text = raw;
    // Some editors put a UTF-8 byte order mark first; left in place it would become part of the
    // first key and make it invalid.
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = trim(text);
    // Comments are recognised at the start of a line only: in "db = a # b" the value is "a # b".
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    const auto fail = [&](const std::string& what) {
      throw EConfigError(ConfigMessage(path, line, what));
    };
    if (text.front() == '[') fail("seções não são usadas; escreva só linhas \"chave = valor\".");
    // The first equals sign splits the line, so a value may contain others: "db = x?a=b" gives the
    // value "x?a=b".
    const auto equal = text.find('=');
    if (equal == std::string_view::npos) fail("esperava \"chave = valor\": " + std::string(text));
    const std::string key(trim(text.substr(0, equal)));
    std::string_view value = trim(text.substr(equal + 1));
    if (!is_key(key)) {
      fail("chave inválida \"" + key +
           "\" (o nome da opção sem os traços, em minúsculas: db, listen, tls-cert...).");
    }
    // Quotes are removed after trimming, so blanks inside them survive. A pair with nothing
    // between is an accepted empty value, while a missing value is an error. The size check keeps
    // a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    } else if (value.empty()) {
      fail("a chave " + key + " está sem valor.");
    }
    if (const ConfigEntry* earlier = file.Find(key)) {
      fail("a chave " + key + " já foi dada na linha " + std::to_string(earlier->line) + ".");
    }
    // The value is copied because it is a view into raw, which the next getline overwrites.
    file.entries.push_back({key, std::string(value), line});
  }
  return file;
}

bool IsCommandOption(const std::string& key) {
  return std::find(kCommands.begin(), kCommands.end(), key) != kCommands.end();
}

// The first occurrence wins and "--" ends the search. A final --config with nothing after it gives
// an empty path, as if it were absent. The 9 is the length of "--config=".
std::string ConfigPathOf(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (args[i] == "--config" && i + 1 < args.size()) return args[i + 1];
    if (args[i].starts_with("--config=")) return args[i].substr(9);
  }
  return {};
}

bool CommandLineGives(const std::vector<std::string>& args, const std::string& key) {
  const std::string name = "--" + key;
  for (const std::string& a : args) {
    if (a == "--") break;
    // The equals sign is part of the comparison so that --tls-certificate does not count as
    // --tls-cert.
    if (a == name || a.starts_with(name + "=")) return true;
  }
  return false;
}

}  // namespace appserver
