#pragma once
// Lists of codes in one text, as the screens send them: split and joined by commas.

#include <set>
#include <string>
#include <vector>

namespace pricing {

// The codes between separators, in order, each once; `dropped` characters are ignored anywhere.
template <class Separator, class Dropped>
std::vector<std::string> SplitCodes(const std::string& list, Separator is_separator,
                                    Dropped is_dropped) {
  std::vector<std::string> codes;
  std::set<std::string> seen;
  std::string code;
  const auto flush = [&] {
    if (!code.empty() && seen.insert(code).second) codes.push_back(code);
    code.clear();
  };
  for (const char c : list) {
    if (is_separator(c)) {
      flush();
    } else if (!is_dropped(c)) {
      code += c;
    }
  }
  flush();
  return codes;
}

inline std::string JoinCodes(const std::vector<std::string>& codes) {
  std::string text;
  for (const auto& code : codes) {
    if (!text.empty()) text += ',';
    text += code;
  }
  return text;
}

}  // namespace pricing
