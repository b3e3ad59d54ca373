/*
 * Keeps the records, the current position, the edit buffer and the change log of a table, and
 * tells the attached data sources about changes. Navigation and inserting first settle a pending
 * edit through CheckBrowseMode. Values set on a field collect in buffer_, with their columns
 * listed in dirty_, until store_post moves them into the row and saves the originals for the log.
 * cur_ counts shown rows, which differ from stored ones while a view is set; changes are refused
 * then, so the editing code can use cur_ directly as an index into rows_.
 */
#include "platform/TDataSet.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/ScopeGuard.h"
#include "platform/TDataSource.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Same kind and same value: "1" and 1 are different cells.
bool same_cell(const Variant& a, const Variant& b) {
  // store_post relies on this test to decide whether a cell changed, so a change of type alone is
  // stored and logged.
  if (a.Type() != b.Type()) return false;
  if (a.Type() == VarType::String) return a.AsStringRef() == b.AsStringRef();
  return a == b;
}

bool is_text(TFieldType t) { return t == TFieldType::String || t == TFieldType::FixedChar; }

// A hint to the processor only: the lines of a row's cells, asked for ahead of their reading.
void prefetch_cells(const std::vector<Variant>& cells) {
  constexpr std::size_t kCacheLine = 64;
  const auto* const begin = reinterpret_cast<const unsigned char*>(cells.data());
  const std::size_t bytes = cells.size() * sizeof(Variant);
  // One request per cache line: 200 bytes of cells take four, at offsets 0, 64, 128 and 192. An
  // empty row takes none.
  for (std::size_t at = 0; at < bytes; at += kCacheLine) __builtin_prefetch(begin + at);
}

// Splits on semicolons, trims each part and drops empty ones, so "A; B;" gives A and B. After the
// last part start becomes size + 1, which ends the loop.
std::vector<std::string> split_fields(const std::string& names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string name = Trim(std::string_view(names).substr(start, end - start));
    if (!name.empty()) out.push_back(std::move(name));
    start = end + 1;
  }
  return out;
}

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Sources outlive us often (a form's members die in any order): tell them we are gone.
  const std::vector<TDataSource*> sources = sources_;
  // The list is emptied first and the walk uses a copy, so a source that detaches during these
  // calls cannot disturb the loop.
  sources_.clear();
  for (TDataSource* s : sources) {
    s->forget();
    s->deliver(TDataSource::Kind::State, nullptr);
    s->deliver(TDataSource::Kind::DataSet, nullptr);
  }
}

std::string TDataSet::prefix() const { return name_.empty() ? std::string() : name_ + ": "; }

void TDataSet::check_active() const {
  if (!Active())
    throw EDatabaseError(prefix() + "Não é possível executar esta operação em um data set fechado.");
}

// begin_insert, Edit and Delete call this before they touch a row, because with a view cur_ is not
// an index into rows_.
void TDataSet::check_editable() const {
  if (view_)
    throw EDatabaseError(prefix() + "Não é possível alterar os registros de uma visão de linhas.");
}

void TDataSet::CheckBrowseMode() {
  check_active();
  if (!editing()) return;
  // An untouched edit or insert is cancelled, so moving away from a fresh empty row removes it. An
  // exception from a BeforePost handler leaves the edit open and stops the caller's move.
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::tell_sources(Event event, TField* field) {
  const TDataSource::Kind kind = event == Event::State     ? TDataSource::Kind::State
                                 : event == Event::Reload  ? TDataSource::Kind::Reload
                                 : event == Event::DataSet ? TDataSource::Kind::DataSet
                                 : event == Event::Scroll  ? TDataSource::Kind::Scroll
                                                           : TDataSource::Kind::Record;
  if (sources_.empty()) return;
  // A handler may detach a source while we walk them.
  const std::vector<TDataSource*> sources = sources_;
  // Each source is looked up again in the live list, so one that an earlier handler detached, and
  // perhaps destroyed, is not called.
  for (TDataSource* s : sources)
    if (std::find(sources_.begin(), sources_.end(), s) != sources_.end()) s->deliver(kind, field);
}

void TDataSet::focus_field(TField& field) {
  const std::vector<TDataSource*> sources = sources_;
  for (TDataSource* s : sources)
    if (std::find(sources_.begin(), sources_.end(), s) != sources_.end())
      s->deliver(TDataSource::Kind::Focus, &field);
}

void TDataSet::scrolled() {
  notify(Event::Scroll);
  run(AfterScroll);
}

void TDataSet::set_state(TDataSetState state) {
  // Sources hear only of real transitions; setting the same state again is silent.
  if (state_ == state) return;
  state_ = state;
  notify(Event::State);
}

// ---- open and close -------------------------------------------------------------------------

TField& TDataSet::declare_field(TFieldDefData def) {
  persistent_ = true;
  layout_.resize(fields_.size());  // columns only a packet brought are not declarations
  layout_.push_back(def);
  // The index is the size before the push, which matches the place just added to layout_.
  fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(fields_.size()), std::move(def)));
  return *fields_.back();
}

void TDataSet::install(std::vector<TFieldDefData> layout, std::vector<Record> rows) {
  if (!persistent_) {
    std::vector<std::unique_ptr<TField>> fields;
    fields.reserve(layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
      // A field of the same name and type is reused, so pointers to it and handlers set on it
      // survive a reload. If columns A, B are replaced by A, C, then A is kept, B is detached and
      // C is created. The null test skips fields already moved out.
      auto same = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) {
        return f && f->DataType() == layout[i].DataType &&
               AnsiSameText(f->FieldName(), layout[i].Name);
      });
      if (same != fields_.end()) {
        fields.push_back(std::move(*same));
        fields.back()->index_ = static_cast<int>(i);
        fields.back()->def_ = layout[i];
      } else {
        fields.push_back(std::make_unique<TField>(*this, static_cast<int>(i), layout[i]));
      }
    }
    // Whoever still holds one of the others keeps a valid, detached object.
    for (auto& f : fields_) {
      if (!f) continue;
      f->index_ = -1;
      detached_.push_back(std::move(f));
    }
    fields_ = std::move(fields);
  }
  layout_ = std::move(layout);
  // The view's places belong to the old rows and mean nothing for the new ones.
  drop_view();
  rows_ = std::move(rows);
  deleted_.clear();
  log_seq_ = 0;
  buffer_.clear();
  modified_ = false;
}

void TDataSet::open_with(std::vector<TFieldDefData> layout, std::vector<Record> rows) {
  if (editing()) Cancel();
  run(BeforeOpen);
  // Read before the rows are replaced to choose the notification below: for a data set already in
  // dsBrowse, set_state would say nothing.
  const bool reload = Active();
  install(std::move(layout), std::move(rows));
  cur_ = 0;
  bof_ = true;
  // An empty data set is at both ends at once; a filled one opens with only bof_ set.
  eof_ = rows_.empty();
  // Whatever follows the state (enabled commands, the grids' editors) must see the new data.
  if (reload)
    notify(Event::Reload);
  else
    set_state(TDataSetState::dsBrowse);
  notify(Event::DataSet);
  run(AfterOpen);
  run(AfterScroll);
}

void TDataSet::Open() {
  if (Active()) return;
  // Without declared fields there is nothing to open until a packet comes.
  if (!persistent_) throw EDatabaseError(prefix() + "Falta o provedor ou o pacote de dados.");
  // layout_ can still hold undeclared columns from an earlier packet; the first fields_.size()
  // entries are the declared ones.
  std::vector<TFieldDefData> layout(layout_.begin(), layout_.begin() + static_cast<long>(fields_.size()));
  open_with(std::move(layout), {});
}

void TDataSet::Close() {
  if (!Active()) return;
  run(BeforeClose);
  // fields_ and layout_ stay, so field pointers outlive the closing and declared fields serve the
  // next Open. A pending edit is dropped without the cancel events.
  rows_.clear();
  drop_view();
  deleted_.clear();
  buffer_.clear();
  modified_ = false;
  cur_ = 0;
  bof_ = eof_ = true;
  set_state(TDataSetState::dsInactive);
  notify(Event::DataSet);
  run(AfterClose);
}

// ---- navigation ------------------------------------------------------------------------------

int TDataSet::RecNo() const {
  // Record numbers start at 1 and count shown rows; 0 means closed or empty.
  if (!Active() || shown_count() == 0) return 0;
  return static_cast<int>(cur_) + 1;
}

void TDataSet::First() {
  CheckBrowseMode();
  run(BeforeScroll);
  cur_ = 0;
  bof_ = true;
  eof_ = shown_count() == 0;
  scrolled();
}

void TDataSet::Last() {
  CheckBrowseMode();
  run(BeforeScroll);
  cur_ = shown_count() == 0 ? 0 : shown_count() - 1;
  eof_ = true;
  bof_ = shown_count() == 0;
  scrolled();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0) return 0;
  // Once the end flag is set, a further step that way moves nothing and fires no scroll events.
  if ((distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  run(BeforeScroll);
  if (shown_count() == 0) {
    bof_ = eof_ = true;
    scrolled();
    return 0;
  }
  // The sum is made in 64 bits so that a large distance cannot overflow before the clamp. With 10
  // rows and cur_ at 7, MoveBy(5) aims at 12, is clamped to 9 and returns 2.
  const long long last = static_cast<long long>(shown_count()) - 1;
  const long long target = std::clamp(static_cast<long long>(cur_) + distance, 0LL, last);
  const int moved = static_cast<int>(target - static_cast<long long>(cur_));
  cur_ = static_cast<std::size_t>(target);
  // A walk row by row reads each row's cells once, scattered over the heap: ask for the cells of
  // the row after next ahead of time, as a contiguous table would get them from the prefetcher.
  if (distance == 1 || distance == -1) {
    const long long ahead = target + 2LL * distance;
    if (ahead >= 0 && ahead <= last) prefetch_cells(shown(static_cast<std::size_t>(ahead)).values);
  }
  // Falling short of the distance sets the end flag. Stepping onto the last row leaves eof_ false,
  // and the next step, which moves 0 rows, sets it; a loop that runs until eof_ therefore still
  // visits the last row.
  if (distance > 0) {
    eof_ = moved < distance;
    bof_ = false;
  } else {
    bof_ = moved > distance;
    eof_ = false;
  }
  scrolled();
  return moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

void TDataSet::SetRecNo(int rec_no) {
  CheckBrowseMode();
  if (shown_count() == 0) return;
  // Numbers out of range are clamped: with 5 rows, 0 goes to the first and 9 to the last.
  const std::size_t target =
      static_cast<std::size_t>(std::clamp(rec_no, 1, static_cast<int>(shown_count())) - 1);
  // Staying on the same row fires no events and leaves bof_ and eof_ as they were.
  if (target == cur_) return;
  run(BeforeScroll);
  cur_ = target;
  bof_ = eof_ = false;
  scrolled();
}

// Walks the shown rows in order, so a row that a view keeps aside counts as not found, and the
// cost grows with the number of rows.
std::size_t TDataSet::index_of_id(std::uint32_t id) const {
  for (std::size_t i = 0; i < shown_count(); ++i)
    if (shown(i).id == id) return i;
  return kNone;
}

// A bookmark is the record's id, not its place, so it still finds the row after others are
// inserted or deleted.
TBookmark TDataSet::GetBookmark() const {
  if (!Active() || shown_count() == 0) return std::nullopt;
  return shown(cur_).id;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  // Values beyond 32 bits are refused before the cast, which would wrap them onto a real id:
  // 4294967297 would become 1.
  if (!bookmark || !Active() || *bookmark > std::numeric_limits<std::uint32_t>::max()) return false;
  return index_of_id(static_cast<std::uint32_t>(*bookmark)) != kNone;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (!bookmark) return;
  CheckBrowseMode();
  // Tested after CheckBrowseMode, whose Cancel may have just removed the bookmarked row if it was
  // an unposted insert.
  if (!BookmarkValid(bookmark)) throw EDatabaseError(prefix() + "Registro não encontrado.");
  run(BeforeScroll);
  cur_ = index_of_id(static_cast<std::uint32_t>(*bookmark));
  bof_ = eof_ = false;
  scrolled();
}

// Resolves the fields and key values once, then scans the shown rows from the first, wherever the
// current row is, and stops at the first match. Without a match the position stays and no scroll
// event runs, though a pending edit has already been settled.
bool TDataSet::Locate(const std::string& key_fields, const Variant& key_values,
                      TLocateOptions options) {
  CheckBrowseMode();
  const std::vector<std::string> names = split_fields(key_fields);
  if (names.empty()) throw EDatabaseError(prefix() + "Nenhum campo informado para a busca.");
  struct Key {
    int col;
    bool text;
    Variant value;
    std::string str;
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TField& f = FieldByName(names[i]);
    Variant v;
    // A single field takes a plain value or an array of one; several fields need an array with
    // exactly one value each.
    if (names.size() == 1)
      v = key_values.IsArray() && key_values.ArrayLength() == 1 ? key_values[0] : key_values;
    else if (key_values.IsArray() && key_values.ArrayLength() == names.size())
      v = key_values[i];
    else
      throw EDatabaseError(prefix() + "Quantidade de valores diferente da de campos na busca.");
    const bool text = is_text(f.DataType());
    // The key's text is built once, not per row. A number given for a text field is compared by
    // its text, so 12 finds "12".
    std::string str = text && !VarIsClear(v) ? VarToStr(v) : std::string();
    keys.push_back({f.Index(), text, std::move(v), std::move(str)});
  }
  const auto matches = [&](const Record& r) {
    for (const Key& k : keys) {
      const Variant& cell = r.values[static_cast<std::size_t>(k.col)];
      // A clear key value looks for Null cells, and a Null cell matches no other key.
      if (VarIsClear(k.value)) {
        if (!cell.IsNull()) return false;
        continue;
      }
      if (cell.IsNull()) return false;
      if (k.text && cell.Type() == VarType::String) {
        const std::string& s = cell.AsStringRef();
        // With PartialKey the cell must begin with the key, so "Sil" finds "Silva"; otherwise the
        // whole text must be equal.
        const bool ok = options.PartialKey
                            ? (options.CaseInsensitive ? AnsiStartsText(k.str, s)
                                                       : s.starts_with(k.str))
                            : (options.CaseInsensitive ? AnsiSameText(s, k.str) : s == k.str);
        if (!ok) return false;
      } else if (!(cell == k.value)) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t i = 0; i < shown_count(); ++i) {
    if (!matches(shown(i))) continue;
    run(BeforeScroll);
    cur_ = i;
    bof_ = eof_ = false;
    scrolled();
    return true;
  }
  return false;
}

// ---- editing ---------------------------------------------------------------------------------

void TDataSet::begin_insert(bool append) {
  check_editable();
  CheckBrowseMode();
  run(BeforeInsert);
  run(BeforeScroll);
  // Insert puts the row in front of the current one, Append after the last. With 5 rows and cur_
  // at 2, the new row gets place 2 or 5.
  const std::size_t pos = append || rows_.empty() ? rows_.size() : cur_;
  // Kept as an id because the row's index shifts when the new one goes in front of it; Cancel uses
  // it to return there.
  insert_return_id_ = rows_.empty() ? 0 : rows_[cur_].id;
  Record r;
  r.values.assign(layout_.size(), Variant(Null));
  r.id = next_id_++;
  r.status = RowStatus::Inserted;
  // The empty row joins rows_ at once, so it is shown and counted while being filled. Post keeps
  // it and Cancel erases it.
  rows_.insert(rows_.begin() + static_cast<long>(pos), std::move(r));
  cur_ = pos;
  bof_ = eof_ = false;
  buffer_ = rows_[cur_].values;
  dirty_.clear();
  modified_ = false;
  set_state(TDataSetState::dsInsert);
  // An exception from OnNewRecord undoes the insert, returns to the earlier row and then reaches
  // the caller.
  try {
    run(OnNewRecord);
  } catch (...) {
    rows_.erase(rows_.begin() + static_cast<long>(cur_));
    const std::size_t back = index_of_id(insert_return_id_);
    cur_ = back != kNone ? back : 0;
    bof_ = eof_ = rows_.empty();
    buffer_.clear();
    set_state(TDataSetState::dsBrowse);
    notify(Event::DataSet);
    throw;
  }
  modified_ = false;  // defaults set by OnNewRecord do not make the row worth keeping
  notify(Event::DataSet);
  run(AfterInsert);
  scrolled();
}

void TDataSet::Append() { begin_insert(true); }
void TDataSet::Insert() { begin_insert(false); }

void TDataSet::Edit() {
  check_active();
  if (editing()) return;
  check_editable();
  if (rows_.empty()) {
    // With no row to edit, an insert starts instead, with the insert events.
    Insert();
    return;
  }
  run(BeforeEdit);
  // The buffer holds only the cells set since (dirty_); the others read through to the row.
  buffer_.resize(rows_[cur_].values.size());
  // buffer_ may still hold values from an earlier edit. Emptying this list makes them count as
  // unset, so it has to happen before the state change lets sources read.
  dirty_.clear();
  modified_ = false;
  set_state(TDataSetState::dsEdit);
  run(AfterEdit);
}

void TDataSet::place_unlogged_insert(std::size_t index) {
  // The row joins the base between its base neighbours.
  const auto base_neighbour = [&](std::size_t from, int step) -> const Record* {
    for (long long i = static_cast<long long>(from) + step;
         i >= 0 && i < static_cast<long long>(rows_.size()); i += step) {
      const Record& r = rows_[static_cast<std::size_t>(i)];
      // Inserted rows have no place in the base order yet, so the search passes over them.
      if (r.status != RowStatus::Inserted) return &r;
    }
    return nullptr;
  };
  // Takes the midpoint of the two neighbours' keys: between 10 and 13 it is 11. Keys less than 2
  // apart have no whole number between them, so all are spaced out again and the second attempt
  // uses the new gap.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Record* prev = base_neighbour(index, -1);
    const Record* next = base_neighbour(index, +1);
    const std::uint64_t lo = prev ? prev->base_key : 0;
    // With no base row after it, the midpoint falls exactly one gap past the previous key.
    const std::uint64_t hi = next ? next->base_key : lo + 2 * kBaseGap;
    if (hi - lo >= 2) {
      rows_[index].base_key = lo + (hi - lo) / 2;
      return;
    }
    rows_[index].status = RowStatus::Inserted;  // out of renumber_base's way
    renumber_base();
    rows_[index].status = RowStatus::Unchanged;
  }
}

void TDataSet::renumber_base() {
  struct Ref {
    std::uint64_t* key;
  };
  // Pointers to the keys let rows and deletions be sorted together without moving a record. They
  // stay valid because neither vector changes size here.
  std::vector<Ref> refs;
  for (Record& r : rows_)
    if (r.status != RowStatus::Inserted) refs.push_back({&r.base_key});
  // Deleted rows are numbered along with the others, or CancelUpdates would put them back in the
  // wrong place. Only the spacing changes: keys 5, 6 and 9 become 1, 2 and 3 gaps.
  for (DeletedRecord& d : deleted_) refs.push_back({&d.base_key});
  std::stable_sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) { return *a.key < *b.key; });
  std::uint64_t key = kBaseGap;
  for (Ref& r : refs) {
    *r.key = key;
    key += kBaseGap;
  }
}

std::vector<Variant> TDataSet::Record::BaseRow() const {
  // Starts from the present values and lays the saved originals over them: values {2, 5} with an
  // original of 1 for column 0 give {1, 5}.
  std::vector<Variant> row = values;
  for (const auto& [col, value] : original) row[col] = value;
  return row;
}

void TDataSet::store_post() {
  Record& r = rows_[cur_];
  if (state_ == TDataSetState::dsInsert) {
    // begin_insert copied the full row into the buffer, so here it replaces the row as a whole,
    // without looking at dirty_.
    r.values = std::move(buffer_);
    if (logging_) {
      r.status = RowStatus::Inserted;
      r.log_seq = ++log_seq_;
    } else {
      // Without logging the row belongs to the base at once and needs a base_key to hold its place
      // there.
      r.status = RowStatus::Unchanged;
      place_unlogged_insert(cur_);
    }
    return;
  }
  // Only the cells that changed move; a set moves its own value into the buffer, so what the
  // buffer is left with is never read again.
  const bool log = logging_ && r.status != RowStatus::Inserted;
  for (const std::uint32_t c : dirty_) {
    if (same_cell(r.values[c], buffer_[c])) continue;
    if (log) {
      if (r.status == RowStatus::Unchanged) {
        r.status = RowStatus::Modified;
        r.log_seq = ++log_seq_;
      }
      // Only the first original is saved. If a cell goes from 1 to 2 and in a later edit to 3, the
      // saved value stays 1 and the second post just overwrites the 2.
      const bool kept = std::any_of(r.original.begin(), r.original.end(),
                                    [c](const auto& o) { return o.first == c; });
      if (!kept) {
        r.original.emplace_back(c, std::move(r.values[c]));
        r.values[c] = std::move(buffer_[c]);
        continue;
      }
    }
    r.values[c] = std::move(buffer_[c]);
  }
}

void TDataSet::Post() {
  check_active();
  if (!editing()) return;
  // Nothing is stored yet, so a handler can still set fields, or throw to keep the edit open.
  run(BeforePost);
  store_post();
  modified_ = false;
  set_state(TDataSetState::dsBrowse);
  notify(Event::DataSet);
  run(AfterPost);
}

void TDataSet::Cancel() {
  if (!editing()) return;
  run(BeforeCancel);
  if (state_ == TDataSetState::dsInsert) {
    rows_.erase(rows_.begin() + static_cast<long>(cur_));
    const std::size_t back = index_of_id(insert_return_id_);
    // If the earlier row is gone, the position stays at the same index, held to the last row.
    cur_ = back != kNone ? back : (rows_.empty() ? 0 : std::min(cur_, rows_.size() - 1));
    bof_ = eof_ = rows_.empty();
  }
  // For an edit this is all the undoing needed, since the new values were only in the buffer and
  // the row was never touched.
  buffer_.clear();
  modified_ = false;
  set_state(TDataSetState::dsBrowse);
  notify(Event::DataSet);
  run(AfterCancel);
}

void TDataSet::Delete() {
  check_active();
  if (state_ == TDataSetState::dsInsert) {
    // A row not yet posted is simply cancelled, with the cancel events in place of the delete
    // ones.
    Cancel();
    return;
  }
  check_editable();
  if (rows_.empty())
    throw EDatabaseError(prefix() + "Não é possível executar esta operação em um data set vazio.");
  run(BeforeDelete);
  run(BeforeScroll);
  Record r = std::move(rows_[cur_]);
  rows_.erase(rows_.begin() + static_cast<long>(cur_));
  // An Unchanged row is logged under a new number. A Modified one is logged with its base values
  // under the number it already had, and a logged insert leaves no trace.
  if (logging_) {
    if (r.status == RowStatus::Unchanged)
      deleted_.push_back({std::move(r.values), r.base_key, r.id, ++log_seq_});
    else if (r.status == RowStatus::Modified)
      deleted_.push_back({r.BaseRow(), r.base_key, r.id, r.log_seq});
  }
  // After the erase cur_ points at the row that followed. If there was none, it steps back and
  // eof_ is set: deleting the last of 5 rows leaves cur_ at 3 with eof_ true, so a loop that
  // deletes until eof_ ends.
  const bool was_last = cur_ >= rows_.size();
  if (was_last && !rows_.empty()) cur_ = rows_.size() - 1;
  if (rows_.empty()) cur_ = 0;
  bof_ = rows_.empty();
  eof_ = rows_.empty() || was_last;
  buffer_.clear();
  modified_ = false;
  set_state(TDataSetState::dsBrowse);
  notify(Event::DataSet);
  run(AfterDelete);
  scrolled();
}

// Walks every row, so its cost grows with the table. A row being inserted is not counted until
// store_post gives it a number.
int TDataSet::log_size() const {
  int n = static_cast<int>(deleted_.size());
  for (const Record& r : rows_)
    if (r.status != RowStatus::Unchanged && r.log_seq != 0) ++n;
  return n;
}

// ---- fields and values -----------------------------------------------------------------------

TField* TDataSet::FindField(const std::string& name) {
  for (auto& f : fields_)
    if (AnsiSameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) {
  if (TField* f = FindField(name)) return *f;
  throw EDatabaseError(prefix() + "Campo '" + name + "' não encontrado.");
}

TField& TDataSet::Fields(int index) {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError(prefix() + "Índice de campo " + std::to_string(index) +
                         " fora dos limites.");
  return *fields_[static_cast<std::size_t>(index)];
}

const Variant& TDataSet::no_cell() {
  // A static Null gives callers a reference that stays valid after the call.
  static const Variant kNoCell(Null);
  return kNoCell;
}

TDataSet::TDisplayRowScope::TDisplayRowScope(TDataSet& data_set, int row)
    : data_set_(data_set), previous_(data_set.display_row_) {
  // A row out of range leaves display_row_ as it was. Scopes can nest, since each one restores the
  // value it found.
  if (row >= 0 && static_cast<std::size_t>(row) < data_set.shown_count())
    data_set_.display_row_ = static_cast<std::size_t>(row);
}

TDataSet::TDisplayRowScope::~TDisplayRowScope() { data_set_.display_row_ = previous_; }

Variant TDataSet::base_value(int col) const {
  if (col < 0 || !Active() || shown_count() == 0) return Variant(Null);
  const Record& r = shown(cur_);
  const auto c = static_cast<std::size_t>(col);
  // A new row has no base and gives Null. A Modified row gives the saved original where the column
  // changed, and the stored value elsewhere.
  switch (r.status) {
    case RowStatus::Inserted: return Variant(Null);
    case RowStatus::Modified:
      for (const auto& [col, value] : r.original)
        if (col == c) return value;
      return r.values[c];
    case RowStatus::Unchanged: return r.values[c];
  }
  return Variant(Null);
}

void TDataSet::set_field_value(TField& field, Variant value) {
  if (field.Index() < 0)
    throw EDatabaseError(prefix() + "Campo '" + field.FieldName() + "' não pertence mais ao data set.");
  if (!editing()) throw EDatabaseError("Data set não está em modo de edição ou inserção");
  if (field.ReadOnly())
    throw EDatabaseError(prefix() + "Campo '" + field.FieldName() + "' não pode ser modificado.");
  const auto col = static_cast<std::uint32_t>(field.Index());
  // Remembered so that a refused value also leaves dirty_ as it was found.
  const bool was_set = is_dirty(col);
  Variant& slot = buffer_[col];
  if (!field.OnValidate) {
    slot = std::move(value);
    if (!was_set) dirty_.push_back(col);
  } else {
    Variant previous = std::move(slot);
    slot = std::move(value);
    if (!was_set) dirty_.push_back(col);  // OnValidate reads the new value
    // If OnValidate throws, the earlier buffer value returns, and a column set for the first time
    // leaves dirty_, so reads go to the stored row again.
    const ScopeFail refused([&] {
      buffer_[col] = std::move(previous);
      if (!was_set) dirty_.erase(std::find(dirty_.begin(), dirty_.end(), col));
    });
    field.OnValidate(field);
  }
  // Reached only when the value was accepted; CheckBrowseMode reads this flag to choose between
  // Post and Cancel.
  modified_ = true;
  notify(Event::Record, &field);
  if (field.OnChange) field.OnChange(field);
}

Variant TDataSet::ValueAt(int row, int field_index) const { return ValueRefAt(row, field_index); }

const Variant& TDataSet::ValueRefAt(int row, int field_index) const {
  check_active();
  // The column limit is the layout, not the field list, so undeclared columns a packet brought can
  // be read too.
  if (row < 0 || static_cast<std::size_t>(row) >= shown_count() || field_index < 0 ||
      static_cast<std::size_t>(field_index) >= layout_.size())
    throw EDatabaseError(prefix() + "Célula (" + std::to_string(row) + ", " +
                         std::to_string(field_index) + ") fora dos limites.");
  return cell_ref(static_cast<std::size_t>(row), field_index);
}

const std::vector<Variant>& TDataSet::RowRefAt(int row) const {
  check_active();
  // The row being edited is refused because its new values are still in buffer_ and the stored row
  // would be out of date.
  if (row < 0 || static_cast<std::size_t>(row) >= shown_count() || (editing() && static_cast<std::size_t>(row) == cur_))
    throw EDatabaseError(prefix() + "Linha " + std::to_string(row) + " fora dos limites ou em edição.");
  // The next rows' cells are asked for ahead: a walk over many rows reads each one once.
  if (static_cast<std::size_t>(row) + 4 < shown_count()) prefetch_cells(shown(static_cast<std::size_t>(row) + 4).values);
  // The reference holds only while rows_ keeps its records in place; an insert, delete or load can
  // end it.
  return shown(static_cast<std::size_t>(row)).values;
}

std::string TDataSet::DisplayTextAt(int row, int field_index) const {
  const Variant v = ValueAt(row, field_index);
  // A column without a field object has no display rule of its own, so its plain text is used.
  if (field_index >= FieldCount()) return VarToStr(v);
  return fields_[static_cast<std::size_t>(field_index)]->DisplayTextOf(v);
}

// ---- controls --------------------------------------------------------------------------------

void TDataSet::DisableControls() { ++disable_count_; }

void TDataSet::EnableControls() {
  // A call without a matching DisableControls is ignored, which keeps the count from going below
  // 0.
  if (disable_count_ == 0) return;
  // Calls nest: after two DisableControls, only the second EnableControls notifies.
  if (--disable_count_ > 0) return;
  // Sources catch up with a Reload if one is pending, else with the state, and DataSet follows as
  // in open_with.
  notify(reload_pending_ ? Event::Reload : Event::State);
  reload_pending_ = false;
  notify(Event::DataSet);
}

}  // namespace vcl
