#pragma once
// The message table of a screen (unit Mrv_msg): lines "key|text", texts fetched by key.

#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Dialogs.h"

namespace frm {

class TMessages : public vcl::TComponent {
 public:
  explicit TMessages(vcl::TComponent* owner);

  // Each line is "key|text": the key ends at the first bar, blanks around it are dropped; the
  // text is kept as written (it may hold further bars). A line without a bar or with an empty
  // key raises vcl::EInvalidOperation. When a key repeats, the first line wins.
  void SetLines(const std::vector<std::string>& lines);
  void AddLine(const std::string& line);
  const std::vector<std::string>& Lines() const { return lines_; }

  // The text of the key; keys match exactly (letter case counts). An unknown key raises
  // vcl::EInvalidOperation "Mensagem 'key' não cadastrada.".
  std::string Msg(const std::string& key) const;
  bool HasKey(const std::string& key) const;
  // Shows the key's text with MessageDlg and returns the button pressed (6 = Yes).
  int ShowMsg(const std::string& key, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons,
              int help_context) const;

 private:
  struct Entry {
    std::string key;
    std::string text;
  };
  std::vector<std::string> lines_;
  std::vector<Entry> entries_;
};

}  // namespace frm
