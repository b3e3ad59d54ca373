#pragma once
// The link between a data set and the controls that show it (grids, data-aware edits and labels).

#include <functional>
#include <vector>

#include "platform/TDataSet.h"
#include "platform/TField.h"

namespace vcl {

class TDataSource;

// Observer of a data set through a data source; controls derive from it. A link removes itself
// from its data source when destroyed, and a destroyed data source forgets its links.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  // Content or activity changed: open, close, load, post, delete, cancel, enable-controls.
  virtual void DataSetChanged() {}
  // A value of the current record changed (field null: the whole record).
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void DataSetScrolled() {}
  virtual void StateChanged() {}
  virtual void FocusControlRequested(TField& /*field*/) {}

  TDataSource* LinkedSource() const { return link_source_; }

 protected:
  // Leaves the source it has and joins `source` (none when null); false when already there.
  bool LinkTo(TDataSource* source);

 private:
  friend class TDataSource;
  TDataSource* link_source_ = nullptr;
};

class TDataSource {
 public:
  TDataSource() = default;
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  ~TDataSource();

  TDataSet* DataSet() const { return data_set_; }
  void SetDataSet(TDataSet* data_set);  // non-owning; a destroyed data set detaches itself
  TDataSetState State() const;          // dsInactive without a data set

  // Controls put the data set into edit mode through this when the user starts typing.
  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool v) { auto_edit_ = v; }
  void Edit();  // the data set's Edit when AutoEdit and browsing

  // A link belongs to one data source at a time: adding moves it here.
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  // Runs when the state changes, and when an open data set is loaded with new data (its state
  // stays browse, but what depends on the state must look again).
  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;

 private:
  friend class TDataSet;
  enum class Kind { State, Reload, DataSet, Scroll, Record, Focus };
  void deliver(Kind kind, TField* field);
  void forget() { data_set_ = nullptr; }

  TDataSet* data_set_ = nullptr;
  TDataSetState state_ = TDataSetState::dsInactive;
  bool auto_edit_ = true;
  std::vector<TDataLink*> links_;
};

}  // namespace vcl
