#pragma once
// A data packet written as its rows are read: the statement's columns go straight into the
// packet's msgpack bytes, with no row of Variants in between. The bytes are those
// vcl::EncodePacket gives for the same fields and rows.

#include <soci/soci.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataPacket.h"

namespace appserver {

class RowStatement;

class PacketWriter {
 public:
  // Fields of type String, FixedChar, Float or Integer; any other raises vcl::EDatabaseError.
  explicit PacketWriter(const std::vector<vcl::TFieldDefData>& fields);

  // One row from the statement's current row: column i for field i, NULL as Null. Text fields
  // take the column's text as the engine gives it, so they are read from text columns.
  void AddRow(const RowStatement& row);
  // One row of a SOCI rowset, column i for field i, converted as SelectPacket converts it.
  void AddRow(const soci::row& row);

  // The packet, once: the writer is spent afterwards.
  vcl::Bytes Finish();

 private:
  // `size` bytes more at the end, for the caller to fill.
  std::uint8_t* room(std::size_t size) {
    if (free_ < size) next_chunk(size);
    std::uint8_t* const at = cursor_;
    cursor_ += size;
    free_ -= size;
    return at;
  }
  void next_chunk(std::size_t size);
  void put(std::uint8_t byte) { *room(1) = byte; }
  void put(const void* data, std::size_t size);
  void put_text(std::string_view text);
  void put_be(std::uint64_t value, int size);
  void put_double(double value);
  void put_integer(long long value);
  void begin_row();

  // The rows go into chunks that are never moved or zeroed, and the packet is put together once
  // at the end: a buffer grown by doubling would copy and clear several times the packet on the
  // way, which for a list of a million products costs as much as writing it.
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  std::vector<vcl::TFieldType> types_;
  std::vector<std::uint8_t> head_;  // the fields and the rows' key, before the rows' count
  std::vector<Chunk> chunks_;
  std::uint8_t* cursor_ = nullptr;  // in the last chunk
  std::size_t free_ = 0;            // left in the last chunk
  std::size_t rows_ = 0;
};

// Runs `text` (parameters written ?1, ?2...) with text parameters and writes its rows as a
// packet of `fields`, in the order of its columns: on SQLite and PostgreSQL alike, through the
// engine's own row access.
vcl::Bytes SelectPacketBytes(soci::session& sql, const std::vector<vcl::TFieldDefData>& fields,
                             const char* text, const std::vector<std::string_view>& params);

// The same through SOCI, for a statement with named parameters bound in order (SelectPacket's
// form): the bytes SelectPacket's packet encodes to, without its rows of variants, which take
// several times the packet's size for a long list.
template <typename... Params>
vcl::Bytes SelectPacketBytes(soci::session& sql, const std::vector<vcl::TFieldDefData>& fields,
                             const std::string& text, const Params&... params) {
  PacketWriter writer(fields);
  soci::rowset<soci::row> rows = ((sql.prepare << text), ..., soci::use(params));
  for (const soci::row& row : rows) writer.AddRow(row);
  return writer.Finish();
}

}  // namespace appserver
