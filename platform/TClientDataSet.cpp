/*
 * Fills an in-memory table from data packets and turns its rows and change log back into packets.
 * Loading first matches the packet to the declared fields and converts it into fresh records, and
 * only then calls open_with, so a mismatch leaves the old rows in place. Each record carries an
 * id, which the current position and bookmarks follow, and a base_key, its place in the base
 * order, by which CancelUpdates sorts deleted rows back in. The delta is rebuilt on demand from
 * row status, saved originals and the deleted list. A row view is only an index over the same
 * records.
 */
#include "platform/TClientDataSet.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

bool is_text(TFieldType t) { return t == TFieldType::String || t == TFieldType::FixedChar; }

// A declared field takes a packet column of its own type, text for text, or a number whose
// values convert without loss.
bool compatible(TFieldType declared, TFieldType packet) {
  if (declared == packet) return true;
  if (is_text(declared) && is_text(packet)) return true;
  switch (declared) {
    case TFieldType::Float: return packet == TFieldType::Integer;
    // Accepted on the type alone; convert_cell later tests each value, so a Float column holding
    // 3.0 loads and one holding 3.5 throws.
    case TFieldType::Integer: return packet == TFieldType::Float;
    case TFieldType::Date: return packet == TFieldType::Float || packet == TFieldType::Integer;
    default: return false;
  }
}

Variant convert_cell(Variant v, TFieldType declared) {
  // Null has no number to convert and passes through for every declared type.
  if (v.IsNull()) return v;
  switch (declared) {
    case TFieldType::Float:
      return v.Type() == VarType::Double ? v : Variant(v.AsDouble());
    case TFieldType::Integer: {
      if (v.Type() == VarType::Integer) return v;
      const double d = v.AsDouble();
      // The negated range test also refuses NaN, for which both comparisons are false. The bounds
      // lie just inside the 64-bit limits, so the cast below cannot overflow. The nearbyint test
      // then catches fractions such as 2.25.
      if (!(d >= -9.2e18 && d <= 9.2e18) || std::nearbyint(d) != d)
        throw EDatabaseError("Pacote de dados inválido: valor " + v.AsString() +
                             " não é um número inteiro.");
      return Variant(static_cast<long long>(d));
    }
    case TFieldType::Date:
      return v.Type() == VarType::Date ? v : Variant(TDateTime{v.AsDouble()});
    default: return v;
  }
}

}  // namespace

TClientDataSet::~TClientDataSet() = default;

TField& TClientDataSet::AddField(const std::string& name, TFieldType type, int size) {
  if (Active())
    throw EDatabaseError(prefix() + "Não é possível adicionar campos a um data set aberto.");
  if (name.empty()) throw EDatabaseError(prefix() + "Campo sem nome.");
  if (!persistent_ && FieldCount() > 0) {
    // Fields a packet brought give way to declared ones.
    for (auto& f : fields_) {
      // Index -1 marks a detached field, which set_field_value refuses. The object lives on in
      // detached_, so pointers held elsewhere stay valid.
      f->index_ = -1;
      detached_.push_back(std::move(f));
    }
    fields_.clear();
    layout_.clear();
  }
  // Tested after the packet's fields were set aside, so a declared name may repeat one of theirs
  // and clashes only with another declared field.
  if (FindField(name) != nullptr) throw EDatabaseError(prefix() + "Campo '" + name + "' duplicado.");
  return declare_field({name, type, size < 0 ? 0 : size});
}

// The decoder has checked every cell already.
void TClientDataSet::SetData(const Variant& packet) { load(PacketFromVariant(packet)); }

void TClientDataSet::SetDataPacket(TDataPacket packet) {
  // Packets built in memory have not been through the decoder, so they are checked before any part
  // is used.
  CheckPacket(packet);
  load(std::move(packet));
}

// Consumes the packet: row buffers are moved into the records, not copied. The members holding the
// present content are left alone until open_with.
void TClientDataSet::load(TDataPacket p) {
  std::vector<TFieldDefData> layout;
  // Where each column of the new layout comes from in the packet.
  std::vector<std::size_t> from;
  // Declared fields come first in their own order, then the leftover packet columns. Declared B, A
  // against packet columns A, B, C gives from = {1, 0, 2}, so a declared field's index is also its
  // place in the layout.
  if (persistent_) {
    const std::size_t declared = fields_.size();
    std::vector<bool> used(p.Fields.size(), false);
    for (std::size_t i = 0; i < declared; ++i) {
      const TField& f = *fields_[i];
      const int j = p.FieldIndex(f.FieldName());
      if (j < 0) throw EDatabaseError(prefix() + "Campo '" + f.FieldName() + "' não encontrado.");
      const TFieldDefData& col = p.Fields[static_cast<std::size_t>(j)];
      if (!compatible(f.DataType(), col.DataType))
        throw EDatabaseError(prefix() + "Tipo incompatível para o campo '" + f.FieldName() +
                             "': esperado " + FieldTypeName(f.DataType()) + ", recebido " +
                             FieldTypeName(col.DataType) + ".");
      layout.push_back({f.FieldName(), f.DataType(), f.Size()});
      from.push_back(static_cast<std::size_t>(j));
      used[static_cast<std::size_t>(j)] = true;
    }
    // Columns nobody declared ride along, so Data gives them back.
    for (std::size_t j = 0; j < p.Fields.size(); ++j) {
      if (used[j]) continue;
      layout.push_back(p.Fields[j]);
      from.push_back(j);
    }
  } else {
    layout = p.Fields;
    from.resize(p.Fields.size());
    std::iota(from.begin(), from.end(), std::size_t{0});
  }

  // Only columns whose type differs are listed, and text columns never, since String and FixedChar
  // cells are interchangeable. A packet of matching types converts nothing.
  std::vector<std::size_t> converting;
  for (std::size_t i = 0; i < layout.size(); ++i)
    if (layout[i].DataType != p.Fields[from[i]].DataType && !is_text(layout[i].DataType))
      converting.push_back(i);
  bool identity = true;
  for (std::size_t i = 0; i < from.size(); ++i) identity = identity && from[i] == i;

  std::vector<Record> rows(p.Rows.size());
  std::vector<Variant> scratch(layout.size());
  // Ids carry on from earlier loads, so new rows do not reuse the ids of the rows they replace.
  std::uint32_t id = next_id_;
  for (std::size_t r = 0; r < p.Rows.size(); ++r) {
    std::vector<Variant>& src = p.Rows[r];
    if (!identity) {
      // Reorders in place: the scratch row and the packet row swap buffers, nothing allocates.
      for (std::size_t i = 0; i < from.size(); ++i) scratch[i] = std::move(src[from[i]]);
      src.swap(scratch);
    }
    for (const std::size_t c : converting) src[c] = convert_cell(std::move(src[c]), layout[c].DataType);
    Record& rec = rows[r];
    rec.values = std::move(src);
    rec.id = id++;
    // Keys lie kBaseGap apart and start one gap above 0, which leaves place_unlogged_insert room
    // to fit a row before the first or between two others.
    rec.base_key = (r + 1) * kBaseGap;
  }
  // Written back only once every row has converted, so a failed load uses up no ids.
  next_id_ = id;
  open_with(std::move(layout), std::move(rows));
}

TDataPacket TClientDataSet::DataPacket() const {
  TDataPacket p;
  p.Fields = layout_;
  p.Rows.reserve(rows_.size());
  // A row being inserted is already in rows_, but its values stay in the edit buffer until Post,
  // so it is left out.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!is_pending_insert(i)) p.Rows.push_back(rows_[i].values);
  if (log_size() > 0) {
    p.IsDelta = true;
    p.Changes = DeltaPacket().Changes;
  }
  return p;
}

Variant TClientDataSet::Data() const {
  if (!Active()) return Variant(Null);
  // Pointers to the stored rows spare the copy of every row that DataPacket makes; they stay valid
  // because rows_ does not change before the encoding ends.
  std::vector<const PacketRow*> rows;
  rows.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!is_pending_insert(i)) rows.push_back(&rows_[i].values);
  const bool logged = log_size() > 0;
  const std::vector<TPacketChange> changes = logged ? DeltaPacket().Changes : std::vector<TPacketChange>{};
  return Variant(EncodePacketRows(layout_, rows, changes, logged));
}

TDataPacket TClientDataSet::DeltaPacket() const {
  TDataPacket p;
  p.Fields = layout_;
  p.IsDelta = true;
  // Each change is paired with its log_seq because rows and deletions are gathered separately. An
  // edit numbered 1, a deletion numbered 2 and an insert numbered 3 come out in that order,
  // although the deletion is collected last.
  std::vector<std::pair<std::uint32_t, TPacketChange>> changes;
  for (const Record& r : rows_) {
    if (r.log_seq == 0) continue;
    if (r.status == RowStatus::Inserted)
      changes.push_back({r.log_seq, {TUpdateKind::Inserted, {}, r.values}});
    else if (r.status == RowStatus::Modified)
      changes.push_back({r.log_seq, {TUpdateKind::Modified, r.BaseRow(), r.values}});
  }
  for (const DeletedRecord& d : deleted_)
    changes.push_back({d.log_seq, {TUpdateKind::Deleted, d.original, {}}});
  std::sort(changes.begin(), changes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  p.Changes.reserve(changes.size());
  for (auto& c : changes) p.Changes.push_back(std::move(c.second));
  return p;
}

Variant TClientDataSet::Delta() const { return PacketToVariant(DeltaPacket()); }

void TClientDataSet::MergeChangeLog() {
  // A view holds no change, and its rows are not in their base order.
  if (view_) return;
  std::uint64_t key = kBaseGap;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Record& r = rows_[i];
    // The row still being inserted does not belong to the base yet; store_post gives it its status
    // and number.
    if (is_pending_insert(i)) continue;
    r.status = RowStatus::Unchanged;
    r.log_seq = 0;
    r.original = {};
    r.base_key = key;
    key += kBaseGap;
  }
  deleted_.clear();
  log_seq_ = 0;
}

void TClientDataSet::CancelUpdates() {
  if (!Active() || view_) return;
  if (editing()) Cancel();
  // The position is remembered by id, because indexes shift when inserted rows go and deleted ones
  // return. If the current row was itself an insert, the data set ends up on its first row.
  const std::uint32_t current = rows_.empty() ? 0 : rows_[cur_].id;
  std::vector<Record> base;
  base.reserve(rows_.size() + deleted_.size());
  for (Record& r : rows_) {
    if (r.status == RowStatus::Inserted) continue;
    // Only changed columns have a saved original, so the others already hold their base value.
    for (auto& [col, value] : r.original) r.values[col] = std::move(value);
    r.original = {};
    r.status = RowStatus::Unchanged;
    r.log_seq = 0;
    base.push_back(std::move(r));
  }
  for (DeletedRecord& d : deleted_) {
    Record r;
    r.values = std::move(d.original);
    r.base_key = d.base_key;
    // With its old id back, a restored row is found again by a bookmark taken before the deletion.
    r.id = d.id;
    base.push_back(std::move(r));
  }
  // Restored rows were added at the end; sorting by key puts them back. Rows at 1, 2 and 4 gaps
  // and a deleted one at 3 gaps become 1, 2, 3, 4.
  std::stable_sort(base.begin(), base.end(),
                   [](const Record& a, const Record& b) { return a.base_key < b.base_key; });
  rows_ = std::move(base);
  deleted_.clear();
  log_seq_ = 0;
  const std::size_t back = index_of_id(current);
  cur_ = back != static_cast<std::size_t>(-1) ? back : 0;
  bof_ = eof_ = rows_.empty();
  notify(Event::DataSet);
}

void TClientDataSet::EmptyDataSet() {
  check_active();
  if (editing()) Cancel();
  // The view goes before the rows its places refer to. The data set stays active and keeps its
  // fields.
  drop_view();
  rows_.clear();
  deleted_.clear();
  log_seq_ = 0;
  cur_ = 0;
  bof_ = eof_ = true;
  notify(Event::DataSet);
}

void TClientDataSet::AppendData(const Variant& packet) {
  check_active();
  if (editing()) throw EDatabaseError(prefix() + "Não é possível acrescentar dados durante uma edição.");
  if (view_) throw EDatabaseError(prefix() + "Não é possível acrescentar dados a uma visão de linhas.");
  TDataPacket p = PacketFromVariant(packet);
  // Every column of the present layout needs a source, including undeclared ones an earlier packet
  // brought. Extra columns of the new packet are dropped.
  std::vector<std::size_t> from;
  for (const TFieldDefData& col : layout_) {
    const int j = p.FieldIndex(col.Name);
    if (j < 0) throw EDatabaseError(prefix() + "Campo '" + col.Name + "' não encontrado.");
    const TFieldType type = p.Fields[static_cast<std::size_t>(j)].DataType;
    if (!compatible(col.DataType, type))
      throw EDatabaseError(prefix() + "Tipo incompatível para o campo '" + col.Name + "': esperado " +
                           FieldTypeName(col.DataType) + ", recebido " + FieldTypeName(type) + ".");
    from.push_back(static_cast<std::size_t>(j));
  }
  // Converted first: a cell that does not convert leaves the data set as it was.
  std::vector<Record> added(p.Rows.size());
  for (std::size_t r = 0; r < p.Rows.size(); ++r) {
    std::vector<Variant>& src = p.Rows[r];
    std::vector<Variant> values(layout_.size());
    for (std::size_t c = 0; c < layout_.size(); ++c) {
      Variant& cell = src[from[c]];
      values[c] = layout_[c].DataType == p.Fields[from[c]].DataType || is_text(layout_[c].DataType)
                      ? std::move(cell)
                      : convert_cell(std::move(cell), layout_[c].DataType);
    }
    added[r].values = std::move(values);
  }
  // New keys start above the highest in use, deleted rows included, so CancelUpdates keeps
  // appended rows after the restored ones. If the highest is 5 gaps, the first new row gets 6.
  std::uint64_t key = 0;
  for (const Record& r : rows_) key = std::max(key, r.base_key);
  for (const DeletedRecord& d : deleted_) key = std::max(key, d.base_key);
  const bool was_empty = rows_.empty();
  rows_.reserve(rows_.size() + added.size());
  for (Record& r : added) {
    key += kBaseGap;
    r.base_key = key;
    r.id = next_id_++;
    rows_.push_back(std::move(r));
  }
  if (added.empty()) return;
  notify(Event::DataSet);
  // A data set that was empty now gains a current row, so it reports a scroll. Otherwise the
  // position stays, and only eof_ is cleared because rows now follow.
  if (was_empty) {
    cur_ = 0;
    bof_ = true;
    eof_ = false;
    scrolled();
  } else {
    eof_ = false;
  }
}

void TClientDataSet::SetRowView(std::vector<std::uint32_t> rows) {
  check_active();
  if (editing()) throw EDatabaseError(prefix() + "Não é possível mudar a visão durante uma edição.");
  // No change was ever logged while log_seq_ is 0: the common case needs no walk over the rows.
  if (log_seq_ != 0 && log_size() > 0)
    throw EDatabaseError(prefix() + "Não é possível mudar a visão com alterações pendentes.");
  // The whole list is checked before view_ is replaced. With five rows stored, {2, 0, 2} fails on
  // its third entry and the earlier view stays.
  std::vector<bool> shown(rows_.size(), false);
  for (const std::uint32_t at : rows) {
    if (at >= rows_.size() || shown[at])
      throw EDatabaseError(prefix() + "Visão de linhas inválida: linha " + std::to_string(at) +
                           (at >= rows_.size() ? " fora dos limites." : " repetida."));
    shown[at] = true;
  }
  // Must be read before view_ changes, since only the old view can turn cur_ into a stored place.
  const std::optional<std::size_t> current = stored_place();
  view_ = std::move(rows);
  show_again(current);
}

void TClientDataSet::ClearRowView() {
  if (!view_) return;
  const std::optional<std::size_t> current = stored_place();
  drop_view();
  show_again(current);
}

std::optional<std::size_t> TClientDataSet::stored_place() const {
  if (RecordCount() == 0) return std::nullopt;
  // With the view {4, 1, 7} and cur_ at 2 the stored place is 7; without a view both places are
  // the same.
  return view_ ? (*view_)[cur_] : cur_;
}

void TClientDataSet::show_again(std::optional<std::size_t> current) {
  cur_ = 0;
  if (current && !view_) {
    cur_ = *current;
  } else if (current) {
    // The view's places, not its records: a walk over 4 bytes a row.
    const auto at = std::find(view_->begin(), view_->end(), static_cast<std::uint32_t>(*current));
    // A row the new view leaves out is not found, and cur_ keeps the 0 set above.
    if (at != view_->end()) cur_ = static_cast<std::size_t>(at - view_->begin());
  }
  bof_ = eof_ = RecordCount() == 0;
  notify(Event::DataSet);
  scrolled();
}

void TClientDataSet::CreateDataSet() {
  if (!persistent_) throw EDatabaseError(prefix() + "Nenhum campo definido.");
  // Closing first means open_with starts from the inactive state and sends a state change, not a
  // reload.
  Close();
  // Declared columns stand at the front of layout_, so this cuts off those a packet brought along.
  std::vector<TFieldDefData> layout(layout_.begin(),
                                    layout_.begin() + static_cast<long>(fields_.size()));
  open_with(std::move(layout), {});
}

}  // namespace vcl
