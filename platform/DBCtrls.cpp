#include "platform/DBCtrls.h"

#include "platform/TextFold.h"

namespace vcl {

namespace {

TField* bound_field(const TDataSource* source, const std::string& name) {
  if (source == nullptr || name.empty()) return nullptr;
  TDataSet* ds = source->DataSet();
  if (ds == nullptr || !ds->Active()) return nullptr;
  return ds->FindField(name);
}

bool editing(const TDataSource* source) {
  const TDataSetState s = source != nullptr ? source->State() : TDataSetState::dsInactive;
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

}  // namespace

// ---- TDBEdit ----------------------------------------------------------------------------

TDBEdit::TDBEdit(TComponent* owner) : TCustomEdit(owner) {}

TDBEdit::~TDBEdit() = default;

void TDBEdit::SetDataSource(TDataSource* s) {
  if (s == DataSource()) return;
  if (DataSource() != nullptr) DataSource()->RemoveLink(this);
  if (s != nullptr) s->AddLink(this);
  Changed(TProp::DataSource);
  refresh();
}

void TDBEdit::SetDataField(std::string name) {
  if (name == field_name_) return;
  field_name_ = std::move(name);
  Changed(TProp::DataField);
  refresh();
}

TField* TDBEdit::Field() const { return bound_field(DataSource(), field_name_); }

void TDBEdit::refresh() {
  modified_ = false;
  const TField* field = Field();
  if (field == nullptr) {
    SetTextQuiet("");
    return;
  }
  SetTextQuiet(editing(DataSource()) ? field->Text() : field->DisplayText());
}

bool TDBEdit::start_edit() {
  TField* field = Field();
  if (field == nullptr || field->ReadOnly()) return false;
  if (!editing(DataSource())) {
    DataSource()->Edit();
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
  if (field == nullptr || field == Field()) refresh();
}

void TDBEdit::DataSetScrolled() { refresh(); }

void TDBEdit::StateChanged() {
  if (!modified_) refresh();
}

void TDBEdit::FocusControlRequested(TField& field) {
  if (&field == Field()) SetFocus();
}

// ---- TDBText ----------------------------------------------------------------------------

TDBText::TDBText(TComponent* owner) : TControl(owner) {}

TDBText::~TDBText() = default;

void TDBText::SetDataSource(TDataSource* s) {
  if (s == DataSource()) return;
  if (DataSource() != nullptr) DataSource()->RemoveLink(this);
  if (s != nullptr) s->AddLink(this);
  Changed(TProp::DataSource);
  refresh();
}

void TDBText::SetDataField(std::string name) {
  if (name == field_name_) return;
  field_name_ = std::move(name);
  Changed(TProp::DataField);
  refresh();
}

void TDBText::refresh() {
  const TField* field = bound_field(DataSource(), field_name_);
  SetCaption(field != nullptr ? field->DisplayText() : std::string());
}

void TDBText::DataSetChanged() { refresh(); }
void TDBText::RecordChanged(TField* /*field*/) { refresh(); }
void TDBText::DataSetScrolled() { refresh(); }
void TDBText::StateChanged() { refresh(); }

}  // namespace vcl
