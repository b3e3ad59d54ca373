#include "platform/DataPacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include <msgpack.hpp>

#include "platform/Exceptions.h"
#include "platform/PacketReader.h"
#include "platform/TextFold.h"
#include "platform/VariantMsgpack.h"

namespace vcl {

namespace {

using packet_reader::integral;
using packet_reader::invalid;
using packet_reader::Item;
using packet_reader::Reader;
using packet_reader::Tag;
using packet_reader::where;

// A cell built in place at the end of its row.
struct RowCell {
  PacketRow& out;
  void Null() { out.emplace_back(vcl::Null); }
  void Text(std::string_view text) { out.emplace_back(text); }
  void Float(double v) { out.emplace_back(v); }
  void Integer(long long v) { out.emplace_back(v); }
  void Date(double days) { out.emplace_back(TDateTime{days}); }
  void Boolean(bool v) { out.emplace_back(v); }
};

void decode_cell(const Item& it, const TFieldDefData& f, std::size_t row, PacketRow& out) {
  RowCell cell{out};
  packet_reader::read_cell(it, f, row, cell);
}

// Same rule for values about to be encoded, so a packet we write always reads back.
bool cell_fits(const Variant& v, TFieldType type) {
  switch (v.Type()) {
    case VarType::Null:
    case VarType::Empty: return true;
    case VarType::String: return type == TFieldType::String || type == TFieldType::FixedChar;
    case VarType::Double:
      return type == TFieldType::Float || type == TFieldType::Date ||
             (type == TFieldType::Integer && integral(v.AsDouble()));
    case VarType::Integer:
      return type == TFieldType::Float || type == TFieldType::Integer ||
             type == TFieldType::Date ||
             (type == TFieldType::Boolean && (v.AsInteger() == 0 || v.AsInteger() == 1));
    case VarType::Date: return type == TFieldType::Date;
    case VarType::Boolean: return type == TFieldType::Boolean;
    case VarType::Array:
    case VarType::Bytes: return false;
  }
  return false;
}

void decode_row(Reader& in, const std::vector<TFieldDefData>& fields, std::size_t row,
                const char* what, PacketRow& out) {
  const Item list = in.Read();
  if (list.tag != Tag::Array)
    invalid(std::string(what) + " " + std::to_string(row + 1) + " não é um array.");
  if (list.u != fields.size())
    invalid(std::string(what) + " " + std::to_string(row + 1) + " tem " + std::to_string(list.u) +
            " valores, esperados " + std::to_string(fields.size()) + ".");
  out.reserve(fields.size());
  for (const TFieldDefData& f : fields) {
    const Item it = in.Read();
    if (it.tag == Tag::Array || it.tag == Tag::Map) invalid(where(f, row));
    decode_cell(it, f, row, out);
  }
}

std::vector<PacketRow> decode_rows(Reader& in, const std::vector<TFieldDefData>& fields) {
  const Item list = in.Read();
  if (list.tag != Tag::Array) invalid("\"rows\" não é um array.");
  // A row takes a byte a cell and one for itself: a forged count reserves no more than that.
  std::vector<PacketRow> rows;
  rows.reserve(std::min<std::uint64_t>(list.u, in.Left() / (fields.size() + 1)));
  for (std::size_t r = 0; r < list.u; ++r) decode_row(in, fields, r, "linha", rows.emplace_back());
  return rows;
}

// Holds no values: `[]`.
void expect_empty(Reader& in, const std::string& why) {
  const Item it = in.Read();
  if (it.tag != Tag::Array || it.u != 0) invalid(why);
}

std::vector<TPacketChange> decode_changes(Reader& in, const std::vector<TFieldDefData>& fields) {
  const Item list = in.Read();
  if (list.tag != Tag::Array) invalid("\"changes\" não é um array.");
  // A change takes four bytes at least.
  std::vector<TPacketChange> changes;
  changes.reserve(std::min<std::uint64_t>(list.u, in.Left() / 4));
  for (std::size_t i = 0; i < list.u; ++i) {
    const std::string n = std::to_string(i + 1);
    const Item c = in.Read();
    const Item kind = c.tag == Tag::Array && c.u == 3 ? in.Read() : Item{};
    if (kind.tag != Tag::Str) invalid("alteração " + n + " não é [tipo, original, novo].");
    TPacketChange& ch = changes.emplace_back();
    if (kind.data == "I") {
      ch.Kind = TUpdateKind::Inserted;
      expect_empty(in, "alteração " + n + " (I) com valores originais.");
      decode_row(in, fields, i, "alteração", ch.Current);
    } else if (kind.data == "U") {
      ch.Kind = TUpdateKind::Modified;
      decode_row(in, fields, i, "alteração", ch.Original);
      decode_row(in, fields, i, "alteração", ch.Current);
    } else if (kind.data == "D") {
      ch.Kind = TUpdateKind::Deleted;
      decode_row(in, fields, i, "alteração", ch.Original);
      expect_empty(in, "alteração " + n + " (D) com valores novos.");
    } else {
      invalid("alteração " + n + " de tipo desconhecido '" + std::string(kind.data) + "'.");
    }
  }
  return changes;
}

// The length is compared first because the loop indexes the row by field number.
void check_row(const PacketRow& row, const std::vector<TFieldDefData>& fields, std::size_t index) {
  if (row.size() != fields.size())
    invalid("linha " + std::to_string(index + 1) + " tem " + std::to_string(row.size()) +
            " valores, esperados " + std::to_string(fields.size()) + ".");
  for (std::size_t c = 0; c < fields.size(); ++c)
    if (!cell_fits(row[c], fields[c].DataType)) invalid(where(fields[c], index));
}

// Empty is written as nil, so it comes back as Null. The slot is still written, which keeps later
// cells under their own fields.
void pack_row(msgpack::packer<msgpack::sbuffer>& pk, const PacketRow& row) {
  pk.pack_array(static_cast<std::uint32_t>(row.size()));
  for (const Variant& v : row) {
    if (v.IsEmpty())
      pk.pack_nil();
    else
      PackVariant(pk, v);
  }
}

// Writes any short text, not only map keys: field names, type names and change kinds pass through
// here too. The header announces the length, so the body must follow with exactly that many bytes.
void pack_key(msgpack::packer<msgpack::sbuffer>& pk, std::string_view key) {
  pk.pack_str(static_cast<std::uint32_t>(key.size()));
  pk.pack_str_body(key.data(), static_cast<std::uint32_t>(key.size()));
}

}  // namespace

int TDataPacket::FieldIndex(const std::string& name) const {
  for (std::size_t i = 0; i < Fields.size(); ++i)
    if (AnsiSameText(Fields[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::string FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::String: return "string";
    case TFieldType::FixedChar: return "fixedchar";
    case TFieldType::Float: return "float";
    case TFieldType::Integer: return "integer";
    case TFieldType::Date: return "date";
    case TFieldType::Boolean: return "boolean";
  }
  return "?";
}

// Searches by calling FieldTypeName, so the spellings live in one place. A new type must also be
// added to kAll, or its packets could be written but not read. The match is exact: "String" is
// refused.
TFieldType FieldTypeFromName(const std::string& name) {
  static constexpr TFieldType kAll[] = {TFieldType::String, TFieldType::FixedChar,
                                        TFieldType::Float,  TFieldType::Integer,
                                        TFieldType::Date,   TFieldType::Boolean};
  for (const TFieldType t : kAll)
    if (FieldTypeName(t) == name) return t;
  invalid("tipo de campo desconhecido '" + name + "'.");
}

void CheckPacket(const TDataPacket& packet) {
  for (std::size_t r = 0; r < packet.Rows.size(); ++r) check_row(packet.Rows[r], packet.Fields, r);
  for (std::size_t i = 0; i < packet.Changes.size(); ++i) {
    const TPacketChange& c = packet.Changes[i];
    // An insert has no original and a delete has no current row, so the unused side is not
    // checked, whatever it holds.
    if (c.Kind != TUpdateKind::Inserted) check_row(c.Original, packet.Fields, i);
    if (c.Kind != TUpdateKind::Deleted) check_row(c.Current, packet.Fields, i);
  }
}

Bytes EncodePacket(const TDataPacket& packet) {
  // Borrows the packet's rows by pointer, so they are not copied; the pointers are needed only
  // during the call below.
  std::vector<const PacketRow*> rows;
  rows.reserve(packet.Rows.size());
  for (const PacketRow& r : packet.Rows) rows.push_back(&r);
  return EncodePacketRows(packet.Fields, rows, packet.Changes, packet.IsDelta);
}

Bytes EncodePacketRows(const std::vector<TFieldDefData>& fields,
                       const std::vector<const PacketRow*>& rows,
                       const std::vector<TPacketChange>& changes, bool is_delta) {
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const TPacketChange& c = changes[i];
    if (c.Kind != TUpdateKind::Inserted) check_row(c.Original, fields, i);
    if (c.Kind != TUpdateKind::Deleted) check_row(c.Current, fields, i);
  }
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_map(is_delta ? 3 : 2);
  pack_key(pk, "fields");
  pk.pack_array(static_cast<std::uint32_t>(fields.size()));
  for (const TFieldDefData& f : fields) {
    pk.pack_array(3);
    pack_key(pk, f.Name);
    pack_key(pk, FieldTypeName(f.DataType));
    pk.pack(static_cast<std::int64_t>(f.Size < 0 ? 0 : f.Size));
  }
  pack_key(pk, "rows");
  pk.pack_array(static_cast<std::uint32_t>(rows.size()));
  // Each row checked as it is written: one walk over rows that may not fit in the cache.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    check_row(*rows[r], fields, r);
    pack_row(pk, *rows[r]);
  }
  if (is_delta) {
    pack_key(pk, "changes");
    pk.pack_array(static_cast<std::uint32_t>(changes.size()));
    for (const TPacketChange& c : changes) {
      pk.pack_array(3);
      pack_key(pk, c.Kind == TUpdateKind::Inserted ? "I"
                   : c.Kind == TUpdateKind::Modified ? "U"
                                                     : "D");
      pack_row(pk, c.Kind == TUpdateKind::Inserted ? PacketRow{} : c.Original);
      pack_row(pk, c.Kind == TUpdateKind::Deleted ? PacketRow{} : c.Current);
    }
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(buffer.data());
  return Bytes(p, p + buffer.size());
}

TDataPacket DecodePacket(const Bytes& bytes) { return DecodePacket(bytes.data(), bytes.size()); }

TDataPacket DecodePacket(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) invalid("vazio.");
  Reader in(data, size, 0);
  const Item root = in.Read();
  if (root.tag != Tag::Map) invalid("não é um mapa.");
  TDataPacket packet;
  bool have_fields = false;
  // Where "rows" and "changes" start; read in place once the fields are known, else afterwards.
  std::optional<std::size_t> rows_at, changes_at;
  bool rows_done = false, changes_done = false;
  for (std::uint64_t k = 0; k < root.u; ++k) {
    const Item key = in.Read();
    if (key.tag != Tag::Str) invalid("chave que não é texto.");
    const bool is_fields = key.data == "fields";
    std::optional<std::size_t>* at = key.data == "rows"      ? &rows_at
                                     : key.data == "changes" ? &changes_at
                                                             : nullptr;
    if (!is_fields && at == nullptr) {
      in.Skip(1);  // room for later additions
      continue;
    }
    if (is_fields ? have_fields : at->has_value())
      invalid("chave \"" + std::string(key.data) + "\" repetida.");
    if (is_fields) {
      packet.Fields = packet_reader::read_fields(in);
      have_fields = true;
      continue;
    }
    *at = in.Pos();
    if (!have_fields) {
      in.Skip(1);
    } else if (at == &rows_at) {
      packet.Rows = decode_rows(in, packet.Fields);
      rows_done = true;
    } else {
      packet.Changes = decode_changes(in, packet.Fields);
      changes_done = true;
    }
  }
  if (in.Left() != 0) invalid("bytes sobrando após o fim do pacote.");
  if (!have_fields) invalid("falta \"fields\".");
  if (!rows_at) invalid("falta \"rows\".");
  if (!rows_done) {
    Reader again(data, size, *rows_at);
    packet.Rows = decode_rows(again, packet.Fields);
  }
  if (changes_at) {
    packet.IsDelta = true;
    if (!changes_done) {
      Reader again(data, size, *changes_at);
      packet.Changes = decode_changes(again, packet.Fields);
    }
  }
  return packet;
}

TDataPacket PacketFromVariant(const Variant& v) {
  if (v.Type() != VarType::Bytes)
    invalid("esperado um pacote (Bytes), recebido " + v.TypeName() + ".");
  return DecodePacket(v.AsBytes());
}

Variant PacketToVariant(const TDataPacket& packet) { return Variant(EncodePacket(packet)); }

}  // namespace vcl
