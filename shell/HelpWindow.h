#pragma once
// The shell's help window: one page of a help file at a time, beside the screens.

#include <QDialog>

class QTextBrowser;

namespace shell {

class HelpWindow : public QDialog {
 public:
  explicit HelpWindow(QWidget* parent);
  // Shows the page (an HTML file) and brings the window forward; its links open in it.
  void ShowPage(const std::string& path);
  QTextBrowser& Browser() { return *browser_; }
  void setVisible(bool visible) override;

 private:
  QTextBrowser* browser_;
};

}  // namespace shell
