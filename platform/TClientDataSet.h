#pragma once
// The in-memory table filled from a data packet, with its change log (Delta, MergeChangeLog).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DataPacket.h"
#include "platform/TDataSet.h"

namespace vcl {

// Change log: a posted insert, edit or delete is one change each; edits of an inserted row stay
// an insert, deleting it drops it; several edits keep the first original values. An edit that
// leaves every value as it was logs nothing.
class TClientDataSet : public TDataSet {
 public:
  TClientDataSet() = default;
  ~TClientDataSet() override;

  // Persistent fields, declared by a form's layout in order, while the data set is closed.
  TField& AddField(const std::string& name, TFieldType type, int size = 0);

  // A packet (Bytes) of all current rows; it carries "changes" while changes are unmerged.
  Variant Data() const;
  // Replaces the content from a packet and opens on the first row: BeforeOpen, AfterOpen,
  // AfterScroll. With persistent fields each must be in the packet (by name, ignoring case):
  // else EDatabaseError "<data set>: Campo 'X' não encontrado." Any failure keeps the
  // previous content. An edit in progress is cancelled. The packet's change log is not loaded.
  // Loaded into an open data set, the new data reaches the data sources as a state change
  // (OnStateChange, the links' StateChanged), as closing and reopening would.
  void SetData(const Variant& packet);
  // The same from a packet already decoded (or built in memory: a query's result).
  void SetDataPacket(TDataPacket packet);
  TDataPacket DataPacket() const;

  // The packet of the unmerged changes only (no rows), in the order rows were first changed.
  Variant Delta() const;
  TDataPacket DeltaPacket() const;
  int ChangeCount() const { return log_size(); }
  // The current rows become the new base.
  void MergeChangeLog();
  // Back to the base: rows, order and values; the log is dropped.
  void CancelUpdates();
  bool LogChanges() const { return logging_; }
  void SetLogChanges(bool log) { logging_ = log; }

  // Adds the rows of another packet after the last, as the data set's own base rows (a list that
  // arrives in parts). Each of the data set's fields must be in it (by name, ignoring case, of a
  // type it can hold): else EDatabaseError as SetData. The current row stays; an empty data set
  // opens on its first row. Not while editing or with a row view (EDatabaseError).
  void AppendData(const Variant& packet);

  // A view over the rows, for orders and selections its fields alone do not give (an index and a
  // filter in one): `rows` names rows by their place in the stored order (their order with no
  // view, from 0), each once at most, in the order to show them. The rest wait aside, out of
  // RecordCount, navigation, Locate, bookmarks and the grids, until the next view or
  // ClearRowView. The view is an index over the stored rows: no record moves or is copied.
  // While a view is set the rows cannot be inserted, edited or deleted; Data and DataPacket
  // still give every row, in the stored order. The current row stays current where the view
  // shows it, else the view starts on its first row. EDatabaseError while editing, with unmerged
  // changes, or for a place out of range or named twice.
  void SetRowView(std::vector<std::uint32_t> rows);
  // Every row again, in the stored order.
  void ClearRowView();
  bool HasRowView() const { return view_.has_value(); }
  // Rows shown and kept aside.
  int StoredRecordCount() const { return static_cast<int>(rows_.size()); }

  // Removes every row; the log goes too.
  void EmptyDataSet();
  // Opens empty with the declared fields: EDatabaseError when there are none.
  void CreateDataSet();

 private:
  void load(TDataPacket packet);
  // The current record's place in the stored order; nothing when there is none.
  std::optional<std::size_t> stored_place() const;
  // After a change of view: back on the record at that place where shown, else on the first.
  void show_again(std::optional<std::size_t> current);
};

}  // namespace vcl
