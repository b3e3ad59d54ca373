#pragma once
// The server's configuration file: `key = value` lines naming the serving options, read before
// the command line, which overrides them.
//
// Format: UTF-8 lines; blank lines and lines starting with `#` or `;` are ignored; every other
// line is `key = value`, the key an option's long name without its dashes (`db`, `listen`,
// `tls-cert`), blanks around key and value dropped, a value between double quotes keeping them.
// A key may be given once. There are no sections.

#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace appserver {

struct ConfigEntry {
  std::string key;
  std::string value;
  int line = 0;
};

struct ConfigFile {
  std::string path;
  std::vector<ConfigEntry> entries;  // in the file's order
  // The value of `key`, or nullptr.
  const ConfigEntry* Find(const std::string& key) const;
};

// A configuration that cannot be used; the message names the file and the line.
class EConfigError : public vcl::EConvertError {
 public:
  using EConvertError::EConvertError;
};

// "Arquivo de configuração PATH, linha N: TEXT"
std::string ConfigMessage(const std::string& path, int line, const std::string& text);

// Reads and checks the file's form (not its keys' meaning). EConfigError naming the file and
// line of a malformed line, an empty value or a repeated key, and the file when it cannot be read.
ConfigFile ReadConfigFile(const std::string& path);

// Options that are commands or belong to one: they have no place in the file.
bool IsCommandOption(const std::string& key);

// The path of `--config FILE` or `--config=FILE` in a command line (argv[0] excluded); empty
// when not given.
std::string ConfigPathOf(const std::vector<std::string>& args);

// Whether the command line gives the option `--key` itself (then it overrides the file).
bool CommandLineGives(const std::vector<std::string>& args, const std::string& key);

}  // namespace appserver
