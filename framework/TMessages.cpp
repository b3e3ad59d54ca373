#include "TMessages.h"

#include "platform/Exceptions.h"
#include "platform/ScopeGuard.h"
#include "platform/TextFold.h"

namespace frm {

TMessages::TMessages(vcl::TComponent* owner) : vcl::TComponent(owner) {}

void TMessages::SetLines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept_lines;
  std::vector<Entry> kept_entries;
  std::swap(kept_lines, lines_);
  std::swap(kept_entries, entries_);
  const vcl::ScopeFail keep_on_raise([&] {
    lines_ = std::move(kept_lines);
    entries_ = std::move(kept_entries);
  });
  for (const auto& line : lines) AddLine(line);
}

void TMessages::AddLine(const std::string& line) {
  const auto bar = line.find('|');
  std::string key = bar == std::string::npos ? std::string() : vcl::Trim(line.substr(0, bar));
  // A missing bar also gives an empty key, so past this check bar is a real position.
  if (key.empty()) throw vcl::EInvalidOperation("Linha de mensagem sem chave: '" + line + "'.");
  lines_.push_back(line);
  // With "A|x" then "A|y", both lines are kept but only x becomes an entry.
  if (!HasKey(key)) entries_.push_back({std::move(key), line.substr(bar + 1)});
}

bool TMessages::HasKey(const std::string& key) const {
  for (const auto& e : entries_) {
    if (e.key == key) return true;
  }
  return false;
}

std::string TMessages::Msg(const std::string& key) const {
  for (const auto& e : entries_) {
    if (e.key == key) return e.text;
  }
  throw vcl::EInvalidOperation("Mensagem '" + key + "' não cadastrada.");
}

int TMessages::ShowMsg(const std::string& key, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons,
                       int help_context) const {
  return vcl::MessageDlg(Msg(key), type, buttons, help_context);
}

}  // namespace frm
