#pragma once
// A data packet: the fields and rows a server call returns, or the changes a data set sends back.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace vcl {

enum class TFieldType { String, FixedChar, Float, Integer, Date, Boolean };

struct TFieldDefData {
  std::string Name;
  TFieldType DataType = TFieldType::String;
  int Size = 0;  // characters for text fields, 0 otherwise
  friend bool operator==(const TFieldDefData&, const TFieldDefData&) = default;
};

enum class TUpdateKind { Inserted, Modified, Deleted };

struct TPacketChange {
  TUpdateKind Kind = TUpdateKind::Modified;
  VariantArray Original;  // empty for an insert
  VariantArray Current;   // empty for a delete
};

using PacketRow = VariantArray;

struct TDataPacket {
  std::vector<TFieldDefData> Fields;
  std::vector<PacketRow> Rows;
  std::vector<TPacketChange> Changes;  // only in a delta
  bool IsDelta = false;

  int FieldIndex(const std::string& name) const;  // -1 when absent
};

// EDatabaseError unless every row and change has one value per field, each one its field can
// hold (the rules of docs/protocol.md): what EncodePacket and DecodePacket insist on.
void CheckPacket(const TDataPacket& packet);

// Bytes holding one msgpack map, as docs/protocol.md describes.
Bytes EncodePacket(const TDataPacket& packet);
// The same for rows held elsewhere, so a data set's Data needs no copy of them.
Bytes EncodePacketRows(const std::vector<TFieldDefData>& fields,
                       const std::vector<const PacketRow*>& rows,
                       const std::vector<TPacketChange>& changes, bool is_delta);
// Refuses malformed or truncated input with EDatabaseError, never reads out of bounds.
TDataPacket DecodePacket(const Bytes& bytes);
TDataPacket DecodePacket(const std::uint8_t* data, std::size_t size);

// The packet carried by a variant (Bytes), or EDatabaseError naming what it holds instead.
TDataPacket PacketFromVariant(const Variant& v);
Variant PacketToVariant(const TDataPacket& packet);

std::string FieldTypeName(TFieldType type);
// Throws EDatabaseError for an unknown name.
TFieldType FieldTypeFromName(const std::string& name);

}  // namespace vcl
