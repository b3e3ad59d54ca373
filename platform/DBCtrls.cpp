/*
 * Ties an edit and a label to one named field of a data source's current record. Data
 * notifications lead to refresh(), which looks the field up again and shows its text. In the edit
 * a keystroke first passes start_edit(), which puts the data set in edit mode, and then sets
 * modified_; FocusLeaving() later writes the text to the field and clears that flag.
 */
#include "platform/DBCtrls.h"

#include "platform/TextFold.h"

namespace vcl {

namespace {

bool editing(const TDataSource* source) {
  const TDataSetState s = source != nullptr ? source->State() : TDataSetState::dsInactive;
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

}  // namespace

// ---- TFieldDataLink ---------------------------------------------------------------------

TField* TFieldDataLink::BoundField() const {
  const TDataSource* source = LinkedSource();
  if (source == nullptr || field_name_.empty()) return nullptr;
  TDataSet* ds = source->DataSet();
  if (ds == nullptr || !ds->Active()) return nullptr;
  return ds->FindField(field_name_);
}

void TFieldDataLink::BindSource(TDataSource* s) {
  if (!LinkTo(s)) return;
  control_.Changed(TProp::DataSource);
  refresh();
}

void TFieldDataLink::BindField(std::string name) {
  if (name == field_name_) return;
  field_name_ = std::move(name);
  control_.Changed(TProp::DataField);
  refresh();
}

// ---- TDBEdit ----------------------------------------------------------------------------

TDBEdit::TDBEdit(TComponent* owner) : TCustomEdit(owner), TFieldDataLink(static_cast<TControl&>(*this)) {}

TDBEdit::~TDBEdit() = default;

// Throws away typing that has not reached the field yet, so a caller that must keep it has to test
// modified_ first.
void TDBEdit::refresh() {
  modified_ = false;
  const TField* field = Field();
  if (field == nullptr) {
    SetTextQuiet("");
    return;
  }
  // While editing the user works on the plain text; the formatted display text is for browsing.
  SetTextQuiet(editing(DataSource()) ? field->Text() : field->DisplayText());
}

bool TDBEdit::start_edit() {
  TField* field = Field();
  if (field == nullptr || field->ReadOnly()) return false;
  if (!editing(DataSource())) {
    DataSource()->Edit();
    // The state is asked again because Edit() may leave the data set browsing, and then the key
    // must be refused.
    if (!editing(DataSource())) return false;
  }
  return true;
}

bool TDBEdit::InsertTyped(char32_t ch) {
  if (!start_edit()) return false;
  const bool typed = TCustomEdit::InsertTyped(ch);
  modified_ = modified_ || typed;
  return typed;
}

bool TDBEdit::EraseBack() {
  if (!start_edit()) return false;
  const bool erased = TCustomEdit::EraseBack();
  modified_ = modified_ || erased;
  return erased;
}

bool TDBEdit::EraseForward() {
  if (!start_edit()) return false;
  const bool erased = TCustomEdit::EraseForward();
  modified_ = modified_ || erased;
  return erased;
}

void TDBEdit::FocusLeaving() {
  if (!modified_) return;
  TField* field = Field();
  if (field == nullptr || !editing(DataSource())) return;
  field->SetText(Text());  // a refused value keeps the focus here
  modified_ = false;
}

void TDBEdit::DataSetChanged() { refresh(); }

void TDBEdit::RecordChanged(TField* field) {
  // A null field is taken to concern this edit too.
  if (field == nullptr || field == Field()) refresh();
}

void TDBEdit::DataSetScrolled() { refresh(); }

void TDBEdit::StateChanged() {
  // The first key changes the state before modified_ is set, so the plain text replaces the
  // display text ahead of the insertion. Later state changes must not overwrite what was typed.
  if (!modified_) refresh();
}

void TDBEdit::FocusControlRequested(TField& field) {
  if (&field == Field()) SetFocus();
}

// ---- TDBText ----------------------------------------------------------------------------

TDBText::TDBText(TComponent* owner) : TControl(owner), TFieldDataLink(static_cast<TControl&>(*this)) {}

TDBText::~TDBText() = default;

void TDBText::refresh() {
  const TField* field = BoundField();
  SetCaption(field != nullptr ? field->DisplayText() : std::string());
}

void TDBText::DataSetChanged() { refresh(); }
void TDBText::RecordChanged(TField* /*field*/) { refresh(); }
void TDBText::DataSetScrolled() { refresh(); }
void TDBText::StateChanged() { refresh(); }

}  // namespace vcl
