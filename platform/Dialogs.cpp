/*
 * Packs its arguments into one request for the application's backend and returns the backend's
 * answer as it comes; the one-argument form drops that answer.
 */
#include "platform/Dialogs.h"

#include "platform/Backend.h"
#include "platform/Forms.h"

namespace vcl {

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int help_ctx) {
  TMessageBoxRequest request;
  request.Text = msg;
  request.Type = type;
  request.Buttons = buttons;
  request.HelpContext = help_ctx;
  return Application().Backend().MessageBox(request);
}

void ShowMessage(const std::string& msg) { MessageDlg(msg, TMsgDlgType::mtCustom, mbOK, 0); }

}  // namespace vcl
