#pragma once
// The in-memory table filled from a data packet, with its change log (Delta, MergeChangeLog).

#include <string>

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

  // Removes every row; the log goes too.
  void EmptyDataSet();
  // Opens empty with the declared fields: EDatabaseError when there are none.
  void CreateDataSet();

 private:
  void load(TDataPacket packet);
};

}  // namespace vcl
