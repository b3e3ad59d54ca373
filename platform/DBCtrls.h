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
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* s);
  const std::string& DataField() const { return field_name_; }
  void SetDataField(std::string name);
  // The bound field of the current record, or null when closed or unbound.
  TField* Field() const;

 private:
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled() override;
  void StateChanged() override;
  void refresh();
  TDataSource* source_ = nullptr;
  std::string field_name_;
};

class TDBText : public TControl, private TDataLink {
 public:
  explicit TDBText(TComponent* owner);
  ~TDBText() override;
  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* s);
  const std::string& DataField() const { return field_name_; }
  void SetDataField(std::string name);

 private:
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled() override;
  void refresh();
  TDataSource* source_ = nullptr;
  std::string field_name_;
};

}  // namespace vcl
