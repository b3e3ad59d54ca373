#pragma once
// Finding the page of a help topic: the help file a screen names is a topic map ("topic = page"
// lines) in the help folder installed beside the module.

#include <string>

namespace shell {

// The help folder beside the module: <folder of the module>/help.
std::string HelpDirBeside(const std::string& module_path);

// The page of `topic` in help file `file` of folder `dir`: its path, or a Portuguese message
// naming the file and the topic when there is nothing to show. Only the file's own name counts
// (no folders), and a page must be a plain file name inside `dir`.
struct HelpPage {
  std::string path;
  std::string error;
};
HelpPage FindHelpPage(const std::string& dir, const std::string& file, int topic);

}  // namespace shell
