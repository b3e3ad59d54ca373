#pragma once
// The search button beside a field: opens a pick list over a data source, then tells the screen.

#include <string>

#include "platform/Buttons.h"
#include "platform/TDataSource.h"

namespace frm {

// A click (when enabled and showing): OnBeforePesq (the screen opens the data set); an empty or
// closed data set shows EmptyError as an error box and ends there; otherwise the pick list
// (the visible fields, titled Title). When the user picks a row, the data set is located on it
// and OnAfterPesq runs (the screen copies the row into its fields); then the focus goes to the
// associated field when PesqChave is true. Cancelling the list ends the click. The button never
// writes into the associated field itself: which column is the key is the screen's to say.
// An error raised by a handler goes on to the dispatcher. The associated field opens the search
// with vcl::kSearchKey (F12) on every screen; the hint shows that key beside its text.
class TBtnPesquisa : public vcl::TSpeedButton {
 public:
  explicit TBtnPesquisa(vcl::TComponent* owner);

  vcl::TWinControl* Associate() const { return associate_; }
  void SetAssociate(vcl::TWinControl* control);
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  vcl::TDataSource* DataSource() const { return source_; }
  void SetDataSource(vcl::TDataSource* source) { source_ = source; }
  const std::string& EmptyError() const { return empty_error_; }
  void SetEmptyError(std::string text) { empty_error_ = std::move(text); }
  bool PesqChave() const { return pesq_chave_; }
  void SetPesqChave(bool v) { pesq_chave_ = v; }

  vcl::TNotifyEvent OnBeforePesq;
  vcl::TNotifyEvent OnAfterPesq;

  // The gesture: the search described above (OnClick, when set, runs first).
  void Click() override;
  // The search itself; true when a row was picked.
  bool Execute();

 private:
  vcl::TWinControl* associate_ = nullptr;
  std::string title_;
  vcl::TDataSource* source_ = nullptr;
  std::string empty_error_;
  bool pesq_chave_ = false;
};

}  // namespace frm
