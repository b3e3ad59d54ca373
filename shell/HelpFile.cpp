/*
 * Resolves a help topic in two steps: it opens the topic map in the help folder and looks up the
 * topic's page, then checks that the page is a file in that same folder. Each step that fails
 * returns its own message with an empty path, so callers tell success by an empty error.
 */
#include "shell/HelpFile.h"

#include <filesystem>
#include <fstream>

#include "platform/TextFold.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The page the map gives for the topic ("" when the map has no such topic).
std::string page_of(std::ifstream& map, int topic) {
  std::string line;
  while (std::getline(map, line)) {
    const std::string text = vcl::Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    // Compared as text, so a map line for 012 does not match topic 12. The first matching line
    // wins, and one with nothing after the equals sign counts as a missing topic.
    if (vcl::Trim(text.substr(0, equals)) != std::to_string(topic)) continue;
    return vcl::Trim(text.substr(equals + 1));
  }
  return {};
}

}  // namespace

std::string HelpDirBeside(const std::string& module_path) {
  return (fs::path(module_path).parent_path() / "help").string();
}

HelpPage FindHelpPage(const std::string& dir, const std::string& file, int topic) {
  const std::string topic_text = std::to_string(topic);
  const std::string name = fs::path(file).filename().string();
  if (name.empty()) return {{}, "Esta tela não indica arquivo de ajuda (tópico " + topic_text + ")."};
  const fs::path map_path = fs::path(dir) / name;
  std::ifstream map(map_path);
  if (!map) {
    return {{}, "Arquivo de ajuda " + quoted(name) + " não encontrado em " + dir + " (tópico " +
                    topic_text + ")."};
  }
  const std::string page = page_of(map, topic);
  if (page.empty()) {
    return {{}, "O tópico " + topic_text + " não consta do arquivo de ajuda " + quoted(name) + "."};
  }
  const fs::path page_path = fs::path(dir) / page;
  // A page such as sub/a.html differs from its own filename and is refused; ".." equals its
  // filename, so it needs the separate test.
  const bool plain_name = fs::path(page).filename() == fs::path(page) && page != "..";
  std::error_code ec;
  if (!plain_name || !fs::is_regular_file(page_path, ec)) {
    return {{}, "Página " + quoted(page) + " do tópico " + topic_text + " do arquivo de ajuda " +
                    quoted(name) + " não encontrada em " + dir + "."};
  }
  return {page_path.string(), {}};
}

}  // namespace shell
