#pragma once
// The data set model: state, cursor, fields, edit buffer, change log and events.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DataPacket.h"
#include "platform/TField.h"
#include "platform/Variant.h"

namespace vcl {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

struct TLocateOptions {
  bool CaseInsensitive = false;  // ASCII and the accented Latin letters
  bool PartialKey = false;       // text fields match by prefix
};

// Opaque: names a record (not a position), so it survives inserts and deletes elsewhere.
// Empty when taken on an empty or closed data set.
using TBookmark = std::optional<std::size_t>;

class TDataSet;
class TDataSource;
using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

// Moving to another record while editing first posts a modified record or cancels an
// unmodified one (as the VCL's CheckBrowseMode does); if the post raises, nothing moves.
// A raise in any Before... handler leaves the data set as it was and propagates.
// While inserting, the new record is part of the rows (RecordCount, RecNo, ValueAt).
class TDataSet {
 public:
  TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  virtual ~TDataSet();

  std::string Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  void Open();
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }
  // True once a field of the edited record was set.
  bool Modified() const { return modified_; }

  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // the number of records actually moved, signed
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const { return static_cast<int>(shown_count()); }
  int RecNo() const;  // 1-based, 0 when empty or closed
  void SetRecNo(int rec_no);  // clamped to the rows there are

  void Append();
  void Insert();
  void Edit();  // on an empty data set inserts, as the VCL does
  void Post();
  void Cancel();
  // While editing: posts a modified record, cancels an unmodified one (what moving does first).
  void CheckBrowseMode();
  void Delete();

  // EDatabaseError "<data set>: Campo 'X' não encontrado." Names ignore case.
  TField& FieldByName(const std::string& name);
  TField* FindField(const std::string& name);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index);

  // Fields "A;B"; values a single value, or an array of one value per field.
  bool Locate(const std::string& key_fields, const Variant& key_values, TLocateOptions options = {});

  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);  // EDatabaseError when the record is gone
  bool BookmarkValid(const TBookmark& bookmark) const;

  // Nest; while disabled, links hear nothing; re-enabling sends the state (when it changed, or
  // when new data was loaded meanwhile) and one DataSetChanged.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  // A cell of any row (0-based) without moving; the edit buffer for the record being edited.
  Variant ValueAt(int row, int field_index) const;
  // The same without a copy, for a read over many rows: valid until the data set changes.
  const Variant& ValueRefAt(int row, int field_index) const;
  // Every cell of a row that is not being edited, in field order, without a copy (a read over
  // many rows, one call a row): valid until the data set changes. EDatabaseError out of range.
  const std::vector<Variant>& RowRefAt(int row) const;
  std::string DisplayTextAt(int row, int field_index) const;

  // While a grid draws a row, field reads show that row without moving the record: no scroll
  // events, no post. Restored when the scope ends.
  class TDisplayRowScope {
   public:
    TDisplayRowScope(TDataSet& data_set, int row);
    ~TDisplayRowScope();
    TDisplayRowScope(const TDisplayRowScope&) = delete;
    TDisplayRowScope& operator=(const TDisplayRowScope&) = delete;

   private:
    TDataSet& data_set_;
    std::optional<std::size_t> previous_;
  };

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, OnNewRecord;

 private:
  friend class TField;
  friend class TDataSource;
  friend class TClientDataSet;

  enum class RowStatus : std::uint8_t { Unchanged, Inserted, Modified };
  struct Record {
    std::vector<Variant> values;
    std::uint64_t base_key = 0;     // order among the base rows, for CancelUpdates
    std::uint32_t id = 0;           // what a bookmark holds
    std::uint32_t log_seq = 0;      // when first changed; 0 while not in the log
    RowStatus status = RowStatus::Unchanged;
    // Only for Modified: the base value of each changed column, so a first edit copies no row.
    std::vector<std::pair<std::uint32_t, Variant>> original;
    std::vector<Variant> BaseRow() const;
  };
  struct DeletedRecord {
    std::vector<Variant> original;
    std::uint64_t base_key = 0;
    std::uint32_t id = 0;
    std::uint32_t log_seq = 0;
  };
  // Reload: new data in an open data set. Its sources hear a state change although the state
  // stays browse, as closing and opening would tell them.
  enum class Event { State, Reload, DataSet, Scroll, Record };
  static constexpr std::uint64_t kBaseGap = 1u << 16;

  bool editing() const {
    return state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
  }
  bool is_dirty(std::size_t col) const {
    return std::find(dirty_.begin(), dirty_.end(), col) != dirty_.end();
  }
  void check_active() const;
  void run(const TDataSetNotifyEvent& handler) {
    if (handler) handler(*this);
  }
  // While the controls are disabled (a walk over the rows) nothing is told: inline, since a walk
  // tells something several times a row.
  void notify(Event event, TField* field = nullptr) {
    if (disable_count_ > 0) {
      if (event == Event::Reload) reload_pending_ = true;
      return;
    }
    tell_sources(event, field);
  }
  void tell_sources(Event event, TField* field);
  void scrolled();
  void set_state(TDataSetState state);
  void begin_insert(bool append);
  void store_post();
  void place_unlogged_insert(std::size_t index);
  void renumber_base();
  std::string prefix() const;
  std::size_t index_of_id(std::uint32_t id) const;
  int log_size() const;
  bool is_pending_insert(std::size_t row) const {
    return state_ == TDataSetState::dsInsert && row == cur_;
  }

  TField& declare_field(TFieldDefData def);
  // A new layout and content, opened on the first row; fields are kept where name and type
  // still match.
  void open_with(std::vector<TFieldDefData> layout, std::vector<Record> rows);
  void install(std::vector<TFieldDefData> layout, std::vector<Record> rows);

  // In the header: field reads call them for every cell a walk reads.
  const Variant& cell_ref(std::size_t row, int col) const {
    const auto c = static_cast<std::size_t>(col);
    if (editing() && row == cur_ && (state_ == TDataSetState::dsInsert || is_dirty(c)))
      return buffer_[c];
    return shown(row).values[c];
  }
  Variant current_value(int col) const { return current_ref(col); }
  const Variant& current_ref(int col) const {  // the same, without a copy
    if (col < 0 || !Active() || shown_count() == 0) return no_cell();
    if (display_row_ && *display_row_ < shown_count()) return cell_ref(*display_row_, col);
    return cell_ref(cur_, col);
  }
  static const Variant& no_cell();
  Variant base_value(int col) const;
  void set_field_value(TField& field, Variant value);
  void focus_field(TField& field);

  std::string name_;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<std::unique_ptr<TField>> detached_;
  std::vector<TFieldDefData> layout_;
  bool persistent_ = false;

  std::vector<Record> rows_;
  std::vector<DeletedRecord> deleted_;
  std::size_t cur_ = 0;
  std::optional<std::size_t> display_row_;  // field reads while a grid draws another row
  bool bof_ = true;
  bool eof_ = true;
  std::uint32_t next_id_ = 1;
  std::uint32_t log_seq_ = 0;
  bool logging_ = true;

  std::vector<Variant> buffer_;       // the edit buffer of the current record
  std::vector<std::uint32_t> dirty_;  // columns set since Edit, the only ones buffer_ holds
  bool modified_ = false;
  std::uint32_t insert_return_id_ = 0;  // where Cancel of an insert goes back to

  int disable_count_ = 0;
  bool reload_pending_ = false;  // a reload happened while controls were disabled

  // A row view (TClientDataSet::SetRowView): the places in rows_, which keeps the stored order,
  // of the rows shown, in their order. Every position the interface speaks of (RecNo, cur_,
  // ValueAt's row, a grid's row) is a place in the view while one is set.
  std::optional<std::vector<std::uint32_t>> view_;
  void check_editable() const;
  void drop_view() { view_.reset(); }
  std::size_t shown_count() const { return view_ ? view_->size() : rows_.size(); }
  Record& shown(std::size_t i) { return view_ ? rows_[(*view_)[i]] : rows_[i]; }
  const Record& shown(std::size_t i) const { return view_ ? rows_[(*view_)[i]] : rows_[i]; }
  std::vector<TDataSource*> sources_;
};

}  // namespace vcl
