#pragma once
// Data-aware edit and label: show (and for the edit, write) one field of the current record.

#include <string>

#include "platform/StdCtrls.h"
#include "platform/TDataSource.h"

namespace vcl {

// What the data-aware edit and label share: a link to one field, named, of a data source's
// current record. Binding a source or a field anew tells the renderer and shows the field again.
class TFieldDataLink : public TDataLink {
 protected:
  explicit TFieldDataLink(TControl& control) : control_(control) {}
  const std::string& BoundFieldName() const { return field_name_; }
  // The bound field of the current record, or null when closed or unbound.
  TField* BoundField() const;
  void BindSource(TDataSource* s);
  void BindField(std::string name);

 private:
  // Shows the bound field (or nothing) again.
  virtual void refresh() = 0;
  TControl& control_;
  std::string field_name_;
};

class TDBEdit : public TCustomEdit, private TFieldDataLink {
 public:
  explicit TDBEdit(TComponent* owner);
  ~TDBEdit() override;
  TDataSource* DataSource() const { return LinkedSource(); }
  void SetDataSource(TDataSource* s) { BindSource(s); }
  const std::string& DataField() const { return BoundFieldName(); }
  void SetDataField(std::string name) { BindField(std::move(name)); }
  // The bound field of the current record, or null when closed or unbound.
  TField* Field() const { return BoundField(); }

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
  void refresh() override;
  bool start_edit();
  bool modified_ = false;
};

class TDBText : public TControl, private TFieldDataLink {
 public:
  explicit TDBText(TComponent* owner);
  ~TDBText() override;
  TDataSource* DataSource() const { return LinkedSource(); }
  void SetDataSource(TDataSource* s) { BindSource(s); }
  const std::string& DataField() const { return BoundFieldName(); }
  void SetDataField(std::string name) { BindField(std::move(name)); }

 private:
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled() override;
  void StateChanged() override;
  void refresh() override;
};

}  // namespace vcl
