/*
 * Reads a msgpack packet in place. The constructor walks the root map, stores the field
 * definitions, and keeps just the offset and count of the rows; each successful Next then decodes
 * one row into the reused cells_. Both work through a Reader started at a given offset. When the
 * rows close the packet the constructor stops at them, and the check for leftover bytes passes to
 * the Next call that finds no more rows.
 */
#include "platform/PacketScanner.h"

#include <cstring>
#include <limits>

#include "platform/PacketReader.h"

namespace vcl {

namespace {

using namespace packet_reader;

// The cell by the decoder's rule; numbers and dates as doubles.
struct ScannedCell {
  TPacketCell cell;
  // The kind already starts as Null, so each cell needs a fresh ScannedCell.
  void Null() {}
  void Text(std::string_view text) {
    cell.kind = TPacketCell::Kind::Text;
    cell.text = text;
  }
  void Float(double v) { number(v); }
  // A double has 53 significant bits, so larger integers may be rounded: 9007199254740993 becomes
  // 9007199254740992.
  void Integer(long long v) { number(static_cast<double>(v)); }
  void Date(double days) { number(days); }
  void Boolean(bool v) {
    cell.kind = TPacketCell::Kind::Boolean;
    cell.boolean = v;
  }
  void number(double v) {
    cell.kind = TPacketCell::Kind::Number;
    cell.number = v;
  }
};

TPacketCell scan_cell(const Item& it, const TFieldDefData& f, std::size_t row) {
  ScannedCell scanned;
  read_cell(it, f, row, scanned);
  return scanned.cell;
}

}  // namespace

TPacketScanner::TPacketScanner(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {
  if (size_ == 0) invalid("vazio.");
  Reader in(data_, size_, 0);
  const Item root = in.Read();
  if (root.tag != Tag::Map) invalid("não é um mapa.");
  bool have_fields = false, have_rows = false, have_changes = false;
  for (std::uint64_t k = 0; k < root.u; ++k) {
    const Item key = in.Read();
    if (key.tag != Tag::Str) invalid("chave que não é texto.");
    bool* seen = key.data == "fields"    ? &have_fields
                 : key.data == "rows"    ? &have_rows
                 : key.data == "changes" ? &have_changes
                                         : nullptr;
    // A null pointer means an unknown key; its value must still be passed over to reach the next
    // key.
    if (seen == nullptr) {
      in.Skip(1);  // room for later additions
      continue;
    }
    if (*seen) invalid("chave \"" + std::string(key.data) + "\" repetida.");
    *seen = true;
    if (seen == &have_fields) {
      fields_ = read_fields(in);
      continue;
    }
    const Item list = in.Read();
    if (list.tag != Tag::Array) {
      invalid(std::string("\"") + std::string(key.data) + "\" não é um array.");
    }
    if (seen == &have_rows) {
      rows_at_ = in.Pos();
      row_count_ = list.u;
      // Rows last, after their fields (as packets are written): Next reads them once, and
      // finds where the packet ends after the last.
      if (have_fields && k + 1 == root.u) {
        rows_last_ = true;
        break;
      }
    }
    // Checks the structure only; the values of skipped rows are checked when Next reads them.
    in.Skip(list.u);
  }
  if (!rows_last_ && in.Left() != 0) invalid("bytes sobrando após o fim do pacote.");
  if (!have_fields) invalid("falta \"fields\".");
  if (!have_rows) invalid("falta \"rows\".");
  cursor_ = rows_at_;
  cells_.resize(fields_.size());
}

// At most one field can match, since read_fields refuses names that are equal under this same
// comparison.
int TPacketScanner::FieldIndex(const std::string& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (AnsiSameText(fields_[i].Name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool TPacketScanner::Next() {
  if (next_row_ >= row_count_) {
    if (rows_last_ && cursor_ != size_) invalid("bytes sobrando após o fim do pacote.");
    return false;
  }
  Reader in(data_, size_, cursor_);
  const std::size_t row = next_row_;
  const Item list = in.Read();
  if (list.tag != Tag::Array) invalid("linha " + std::to_string(row + 1) + " não é um array.");
  if (list.u != fields_.size()) {
    invalid("linha " + std::to_string(row + 1) + " tem " + std::to_string(list.u) +
            " valores, esperados " + std::to_string(fields_.size()) + ".");
  }
  for (std::size_t c = 0; c < fields_.size(); ++c) {
    const Item it = in.Read();
    if (it.tag == Tag::Array || it.tag == Tag::Map) invalid(where(fields_[c], row));
    cells_[c] = scan_cell(it, fields_[c], row);
  }
  // Moved only once the whole row has passed: after a row that raises, another call meets the same
  // row again.
  cursor_ = in.Pos();
  ++next_row_;
  return true;
}

}  // namespace vcl
