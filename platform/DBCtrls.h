#pragma once
// Data-aware edit and label: show (and for the edit, write) one field of the current record.

#include <string>

#include "platform/StdCtrls.h"
#include "platform/TDataSource.h"

namespace vcl {

class TDBEdit : public TCustomEdit, private TDataLink {
 public:
  explicit TDBEdit(TComponent* owner);
  ~TDBEdit() override;
  TDataSource* DataSource() const { return LinkedSource(); }
  void SetDataSource(TDataSource* s);
  const std::string& DataField() const { return field_name_; }
  void SetDataField(std::string name);
  // The bound field of the current record, or null when closed or unbound.
  TField* Field() const;

 protected:
  // Typing puts the data set in edit mode (AutoEdit); the text reaches the field when the
  // focus leaves the edit.
  bool InsertTyped(char32_t ch) override;
  bool EraseBack() override;
  bool EraseForward() override;
  void FocusLeaving() override;

 private:
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled() override;
  void StateChanged() override;
  void FocusControlRequested(TField& field) override;
  void refresh();
  bool start_edit();
  std::string field_name_;
  bool modified_ = false;
};

class TDBText : public TControl, private TDataLink {
 public:
  explicit TDBText(TComponent* owner);
  ~TDBText() override;
  TDataSource* DataSource() const { return LinkedSource(); }
  void SetDataSource(TDataSource* s);
  const std::string& DataField() const { return field_name_; }
  void SetDataField(std::string name);

 private:
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled() override;
  void StateChanged() override;
  void refresh();
  std::string field_name_;
};

}  // namespace vcl
