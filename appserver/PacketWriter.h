#pragma once
// A data packet written as its rows are read: the statement's columns go straight into the
// packet's msgpack bytes, with no row of Variants in between. The bytes are those
// vcl::EncodePacket gives for the same fields and rows.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/DataPacket.h"

namespace soci {
class session;
}

namespace appserver {

class RowStatement;

class PacketWriter {
 public:
  // Fields of type String, FixedChar, Float or Integer; any other raises vcl::EDatabaseError.
  explicit PacketWriter(const std::vector<vcl::TFieldDefData>& fields);

  // One row from the statement's current row: column i for field i, NULL as Null. Text fields
  // take the column's text as the engine gives it, so they are read from text columns.
  void AddRow(const RowStatement& row);

  // The packet, once: the writer is spent afterwards.
  vcl::Bytes Finish();

 private:
  // `size` bytes more at the end, for the caller to fill.
  std::uint8_t* room(std::size_t size);
  void put(std::uint8_t byte) { *room(1) = byte; }
  void put(const void* data, std::size_t size);
  void put_text(std::string_view text);
  void put_be(std::uint64_t value, int size);

  std::vector<vcl::TFieldType> types_;
  vcl::Bytes bytes_;  // grown ahead, written up to used_
  std::size_t used_ = 0;
  std::size_t rows_at_ = 0;  // where the rows' array header goes
  std::size_t rows_ = 0;
};

// Runs `text` (parameters written ?1, ?2...) with text parameters and writes its rows as a
// packet of `fields`, in the order of its columns: on SQLite and PostgreSQL alike, through the
// engine's own row access.
vcl::Bytes SelectPacketBytes(soci::session& sql, const std::vector<vcl::TFieldDefData>& fields,
                             const char* text, const std::vector<std::string_view>& params);

}  // namespace appserver
