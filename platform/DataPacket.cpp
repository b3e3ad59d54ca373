#include "platform/DataPacket.h"

#include <cmath>
#include <limits>
#include <string_view>

#include <msgpack.hpp>

#include "platform/Exceptions.h"
#include "platform/TextFold.h"
#include "platform/VariantMsgpack.h"

namespace vcl {

namespace {

// map -> changes -> change -> row -> cell; a cell is never a container.
constexpr std::size_t kPacketDepth = 8;
constexpr std::int64_t kMaxFieldSize = 1 << 24;
// Far beyond any real table; keeps the repeated-name check cheap on hostile input.
constexpr std::uint32_t kMaxFields = 4096;

[[noreturn]] void invalid(const std::string& why) {
  throw EDatabaseError("Pacote de dados inválido: " + why);
}

std::string_view as_str(const msgpack::object& o) {
  return {o.via.str.ptr, o.via.str.size};
}

std::string where(const TFieldDefData& f, std::size_t row) {
  return "valor do campo '" + f.Name + "' na linha " + std::to_string(row + 1) +
         " não é do tipo " + FieldTypeName(f.DataType) + ".";
}

bool integral_double(double d) {
  return std::isfinite(d) && std::nearbyint(d) == d && d >= -9.2e18 && d <= 9.2e18;
}

// One cell, converted to what its field holds; lossless conversions only.
Variant decode_cell(const msgpack::object& o, const TFieldDefData& f, std::size_t row) {
  using msgpack::type::object_type;
  if (o.type == object_type::NIL) return Variant(Null);
  if (o.type == object_type::EXT && o.via.ext.type() == kExtEmpty && o.via.ext.size == 0)
    return Variant(Null);
  switch (f.DataType) {
    case TFieldType::String:
    case TFieldType::FixedChar:
      if (o.type == object_type::STR) {
        if (!IsValidUtf8(as_str(o)))
          invalid("valor do campo '" + f.Name + "' na linha " + std::to_string(row + 1) +
                  " não é texto UTF-8 válido.");
        return Variant(as_str(o));
      }
      break;
    case TFieldType::Float:
      if (o.type == object_type::FLOAT64 || o.type == object_type::FLOAT32)
        return Variant(o.via.f64);
      if (o.type == object_type::NEGATIVE_INTEGER) return Variant(static_cast<double>(o.via.i64));
      if (o.type == object_type::POSITIVE_INTEGER) return Variant(static_cast<double>(o.via.u64));
      break;
    case TFieldType::Integer:
      if (o.type == object_type::NEGATIVE_INTEGER) return Variant(static_cast<long long>(o.via.i64));
      if (o.type == object_type::POSITIVE_INTEGER &&
          o.via.u64 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Variant(static_cast<long long>(o.via.u64));
      if ((o.type == object_type::FLOAT64 || o.type == object_type::FLOAT32) &&
          integral_double(o.via.f64))
        return Variant(static_cast<long long>(o.via.f64));
      break;
    case TFieldType::Date:
      if (o.type == object_type::EXT && o.via.ext.type() == kExtDate && o.via.ext.size == 8)
        return VariantFromObject(o);
      if (o.type == object_type::FLOAT64 || o.type == object_type::FLOAT32)
        return Variant(TDateTime{o.via.f64});
      if (o.type == object_type::NEGATIVE_INTEGER)
        return Variant(TDateTime{static_cast<double>(o.via.i64)});
      if (o.type == object_type::POSITIVE_INTEGER)
        return Variant(TDateTime{static_cast<double>(o.via.u64)});
      break;
    case TFieldType::Boolean:
      if (o.type == object_type::BOOLEAN) return Variant(o.via.boolean);
      if (o.type == object_type::POSITIVE_INTEGER && o.via.u64 <= 1) return Variant(o.via.u64 == 1);
      break;
  }
  invalid(where(f, row));
}

// Same rule for values about to be encoded, so a packet we write always reads back.
bool cell_fits(const Variant& v, TFieldType type) {
  switch (v.Type()) {
    case VarType::Null:
    case VarType::Empty: return true;
    case VarType::String: return type == TFieldType::String || type == TFieldType::FixedChar;
    case VarType::Double:
      return type == TFieldType::Float || type == TFieldType::Date ||
             (type == TFieldType::Integer && integral_double(v.AsDouble()));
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

void decode_row(const msgpack::object& o, const std::vector<TFieldDefData>& fields,
                std::size_t row, const char* what, PacketRow& out) {
  if (o.type != msgpack::type::ARRAY) invalid(std::string(what) + " " + std::to_string(row + 1) +
                                              " não é um array.");
  if (o.via.array.size != fields.size())
    invalid(std::string(what) + " " + std::to_string(row + 1) + " tem " +
            std::to_string(o.via.array.size) + " valores, esperados " +
            std::to_string(fields.size()) + ".");
  out.reserve(fields.size());
  for (std::size_t c = 0; c < fields.size(); ++c)
    out.push_back(decode_cell(o.via.array.ptr[c], fields[c], row));
}

std::vector<TFieldDefData> decode_fields(const msgpack::object& o) {
  if (o.type != msgpack::type::ARRAY) invalid("\"fields\" não é um array.");
  if (o.via.array.size > kMaxFields) invalid("campos demais.");
  std::vector<TFieldDefData> fields;
  fields.reserve(o.via.array.size);
  for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
    const msgpack::object& f = o.via.array.ptr[i];
    const std::string n = std::to_string(i + 1);
    if (f.type != msgpack::type::ARRAY || f.via.array.size != 3)
      invalid("campo " + n + " não é [nome, tipo, tamanho].");
    const msgpack::object* p = f.via.array.ptr;
    if (p[0].type != msgpack::type::STR || p[0].via.str.size == 0)
      invalid("campo " + n + " sem nome.");
    if (!IsValidUtf8(as_str(p[0]))) invalid("campo " + n + " com nome que não é UTF-8 válido.");
    if (p[1].type != msgpack::type::STR) invalid("campo " + n + " sem tipo.");
    if (p[2].type != msgpack::type::POSITIVE_INTEGER || p[2].via.u64 > kMaxFieldSize)
      invalid("campo " + n + " com tamanho inválido.");
    TFieldDefData def;
    def.Name = std::string(as_str(p[0]));
    def.DataType = FieldTypeFromName(std::string(as_str(p[1])));
    def.Size = static_cast<int>(p[2].via.u64);
    for (const TFieldDefData& other : fields)
      if (AnsiSameText(other.Name, def.Name)) invalid("campo '" + def.Name + "' repetido.");
    fields.push_back(std::move(def));
  }
  return fields;
}

std::vector<PacketRow> decode_rows(const msgpack::object& o,
                                   const std::vector<TFieldDefData>& fields) {
  if (o.type != msgpack::type::ARRAY) invalid("\"rows\" não é um array.");
  std::vector<PacketRow> rows(o.via.array.size);
  for (std::uint32_t r = 0; r < o.via.array.size; ++r)
    decode_row(o.via.array.ptr[r], fields, r, "linha", rows[r]);
  return rows;
}

std::vector<TPacketChange> decode_changes(const msgpack::object& o,
                                          const std::vector<TFieldDefData>& fields) {
  if (o.type != msgpack::type::ARRAY) invalid("\"changes\" não é um array.");
  std::vector<TPacketChange> changes(o.via.array.size);
  for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
    const msgpack::object& c = o.via.array.ptr[i];
    const std::string n = std::to_string(i + 1);
    if (c.type != msgpack::type::ARRAY || c.via.array.size != 3 ||
        c.via.array.ptr[0].type != msgpack::type::STR)
      invalid("alteração " + n + " não é [tipo, original, novo].");
    const std::string_view kind = as_str(c.via.array.ptr[0]);
    const msgpack::object& original = c.via.array.ptr[1];
    const msgpack::object& current = c.via.array.ptr[2];
    const auto empty = [](const msgpack::object& x) {
      return x.type == msgpack::type::ARRAY && x.via.array.size == 0;
    };
    TPacketChange& ch = changes[i];
    if (kind == "I") {
      ch.Kind = TUpdateKind::Inserted;
      if (!empty(original)) invalid("alteração " + n + " (I) com valores originais.");
      decode_row(current, fields, i, "alteração", ch.Current);
    } else if (kind == "U") {
      ch.Kind = TUpdateKind::Modified;
      decode_row(original, fields, i, "alteração", ch.Original);
      decode_row(current, fields, i, "alteração", ch.Current);
    } else if (kind == "D") {
      ch.Kind = TUpdateKind::Deleted;
      if (!empty(current)) invalid("alteração " + n + " (D) com valores novos.");
      decode_row(original, fields, i, "alteração", ch.Original);
    } else {
      invalid("alteração " + n + " de tipo desconhecido '" + std::string(kind) + "'.");
    }
  }
  return changes;
}

std::string unpack_failure(const std::exception& e) {
  if (dynamic_cast<const msgpack::insufficient_bytes*>(&e)) return "dados truncados.";
  if (dynamic_cast<const msgpack::size_overflow*>(&e))
    return "tamanho declarado maior que os dados.";
  if (dynamic_cast<const msgpack::depth_size_overflow*>(&e)) return "aninhamento excessivo.";
  return "msgpack malformado.";
}

void check_row(const PacketRow& row, const std::vector<TFieldDefData>& fields, std::size_t index) {
  if (row.size() != fields.size())
    invalid("linha " + std::to_string(index + 1) + " tem " + std::to_string(row.size()) +
            " valores, esperados " + std::to_string(fields.size()) + ".");
  for (std::size_t c = 0; c < fields.size(); ++c)
    if (!cell_fits(row[c], fields[c].DataType)) invalid(where(fields[c], index));
}

void pack_row(msgpack::packer<msgpack::sbuffer>& pk, const PacketRow& row) {
  pk.pack_array(static_cast<std::uint32_t>(row.size()));
  for (const Variant& v : row) {
    if (v.IsEmpty())
      pk.pack_nil();
    else
      PackVariant(pk, v);
  }
}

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
    if (c.Kind != TUpdateKind::Inserted) check_row(c.Original, packet.Fields, i);
    if (c.Kind != TUpdateKind::Deleted) check_row(c.Current, packet.Fields, i);
  }
}

Bytes EncodePacket(const TDataPacket& packet) {
  std::vector<const PacketRow*> rows;
  rows.reserve(packet.Rows.size());
  for (const PacketRow& r : packet.Rows) rows.push_back(&r);
  return EncodePacketRows(packet.Fields, rows, packet.Changes, packet.IsDelta);
}

Bytes EncodePacketRows(const std::vector<TFieldDefData>& fields,
                       const std::vector<const PacketRow*>& rows,
                       const std::vector<TPacketChange>& changes, bool is_delta) {
  for (std::size_t r = 0; r < rows.size(); ++r) check_row(*rows[r], fields, r);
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
  for (const PacketRow* row : rows) pack_row(pk, *row);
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
  msgpack::object_handle handle;
  std::size_t offset = 0;
  try {
    handle = msgpack::unpack(reinterpret_cast<const char*>(data), size, offset, nullptr, nullptr,
                             UntrustedUnpackLimit(size, kPacketDepth));
  } catch (const std::bad_alloc&) {
    invalid("grande demais.");
  } catch (const std::exception& e) {
    invalid(unpack_failure(e));
  }
  if (offset != size) invalid("bytes sobrando após o fim do pacote.");
  const msgpack::object& root = handle.get();
  if (root.type != msgpack::type::MAP) invalid("não é um mapa.");

  const msgpack::object* fields = nullptr;
  const msgpack::object* rows = nullptr;
  const msgpack::object* changes = nullptr;
  for (std::uint32_t i = 0; i < root.via.map.size; ++i) {
    const msgpack::object_kv& kv = root.via.map.ptr[i];
    if (kv.key.type != msgpack::type::STR) invalid("chave que não é texto.");
    const std::string_view key = as_str(kv.key);
    const msgpack::object** slot = key == "fields"    ? &fields
                                   : key == "rows"    ? &rows
                                   : key == "changes" ? &changes
                                                      : nullptr;
    if (slot == nullptr) continue;  // room for later additions
    if (*slot != nullptr) invalid("chave \"" + std::string(key) + "\" repetida.");
    *slot = &kv.val;
  }
  if (fields == nullptr) invalid("falta \"fields\".");
  if (rows == nullptr) invalid("falta \"rows\".");

  TDataPacket packet;
  packet.Fields = decode_fields(*fields);
  packet.Rows = decode_rows(*rows, packet.Fields);
  if (changes != nullptr) {
    packet.IsDelta = true;
    packet.Changes = decode_changes(*changes, packet.Fields);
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
