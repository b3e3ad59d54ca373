/*
 * Writes a packet as a msgpack map of two entries, "fields" and "rows", without holding the rows
 * as objects. The constructor encodes the field list into head_, AddRow appends encoded rows to a
 * list of chunks, and Finish joins the two. The row count stands before the rows in msgpack but is
 * known only at the end, so Finish writes it between head_ and the chunks. SelectPacketBytes runs
 * the whole sequence for one statement.
 */
#include "appserver/PacketWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <msgpack.hpp>

#include "appserver/PacketQuery.h"
#include "appserver/RowStatement.h"
#include "platform/Exceptions.h"

namespace appserver {
namespace {

void pack_key(msgpack::packer<msgpack::sbuffer>& pk, std::string_view key) {
  pk.pack_str(static_cast<std::uint32_t>(key.size()));
  pk.pack_str_body(key.data(), static_cast<std::uint32_t>(key.size()));
}

// The packer's stream for one integer: nine bytes at most.
struct NumberBytes {
  char data[9];
  std::size_t size = 0;
  // The call msgpack's packer makes on its stream, possibly several times for one value. There is
  // no bounds check, so an object takes a single integer.
  void write(const char* bytes, std::size_t n) {
    std::memcpy(data + size, bytes, n);
    size += n;
  }
};

constexpr std::size_t kFirstChunk = 4096;
constexpr std::size_t kLargestChunk = 1u << 20;

}  // namespace

PacketWriter::PacketWriter(const std::vector<vcl::TFieldDefData>& fields) {
  types_.reserve(fields.size());
  msgpack::sbuffer head;
  msgpack::packer<msgpack::sbuffer> pk(head);
  pk.pack_map(2);
  pack_key(pk, "fields");
  pk.pack_array(static_cast<std::uint32_t>(fields.size()));
  for (const vcl::TFieldDefData& f : fields) {
    switch (f.DataType) {
      case vcl::TFieldType::String:
      case vcl::TFieldType::FixedChar:
      case vcl::TFieldType::Float:
      case vcl::TFieldType::Integer: break;
      default:
        // Refused here because AddRow has branches for these four types alone and would write
        // another type as if it were one of them.
        throw vcl::EDatabaseError("Campo '" + f.Name + "' de tipo " + FieldTypeName(f.DataType) +
                                  " não é escrito direto no pacote.");
    }
    types_.push_back(f.DataType);
    pk.pack_array(3);
    pack_key(pk, f.Name);
    pack_key(pk, FieldTypeName(f.DataType));
    // A negative size goes out as 0.
    pk.pack(static_cast<std::int64_t>(f.Size < 0 ? 0 : f.Size));
  }
  // head_ stops right after this key; the array header that must follow comes from Finish.
  pack_key(pk, "rows");
  const auto* h = reinterpret_cast<const std::uint8_t*>(head.data());
  head_.assign(h, h + head.size());
}

// Each chunk as large as what is written so far, up to kLargestChunk: a short packet takes a
// few KiB, a long one a chunk a MiB.
void PacketWriter::next_chunk(std::size_t size) {
  std::size_t written = 0;
  if (!chunks_.empty()) {
    // Closes the chunk being left. Its unused tail stays behind, as Finish copies just `used`
    // bytes of each.
    chunks_.back().used = chunks_.back().capacity - free_;
    for (const Chunk& c : chunks_) written += c.used;
  }
  // The first chunk has 4096 bytes; with 10000 written the next has 10000, and from 1 MiB on they
  // stay at 1 MiB. A single request above that, such as a 3 MiB text, gets a chunk of its own
  // size, because room must return contiguous bytes.
  const std::size_t capacity = std::max(size, std::clamp(written, kFirstChunk, kLargestChunk));
  // Growing the vector moves the Chunk objects but not the bytes they own, so pointers into a
  // chunk stay valid.
  chunks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(capacity), capacity, 0});
  cursor_ = chunks_.back().data.get();
  free_ = capacity;
}

void PacketWriter::put(const void* data, std::size_t size) {
  std::memcpy(room(size), data, size);
}

void PacketWriter::put_be(std::uint64_t value, int size) {
  std::uint8_t* be = room(static_cast<std::size_t>(size));
  // Most significant byte first, as msgpack requires on any machine: 300 in two bytes is 0x01
  // 0x2C.
  for (int i = 0; i < size; ++i) be[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
}

// As msgpack's pack_str: the shortest header for the length.
void PacketWriter::put_text(std::string_view text) {
  const std::size_t n = text.size();
  // Up to 31 bytes, the length sits in the low five bits of the header: "abc" starts with 0xa3.
  // Header and text share one request for room, which spares short texts, the usual case in a row,
  // further checks. Lengths are in bytes, not characters.
  if (n < 32) {
    std::uint8_t* at = room(1 + n);
    at[0] = static_cast<std::uint8_t>(0xa0 | n);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(at + 1, text.data(), n);
    return;
  }
  if (n < 256) {
    put(0xd9);
    put(static_cast<std::uint8_t>(n));
  } else if (n < 65536) {
    put(0xda);
    put_be(n, 2);
  } else if (n <= std::numeric_limits<std::uint32_t>::max()) {
    put(0xdb);
    put_be(n, 4);
  } else {
    throw vcl::EDatabaseError("Texto grande demais para o pacote.");
  }
  put(text.data(), n);
}

void PacketWriter::begin_row() {
  const std::size_t n = types_.size();
  // Each row is an array: three fields give the single byte 0x93, while 16 or more take 0xdc and a
  // two-byte count.
  put(static_cast<std::uint8_t>(n < 16 ? 0x90 | n : 0xdc));
  if (n >= 16) put_be(n, 2);
}

void PacketWriter::put_double(double value) {
  put(0xcb);
  // The bit pattern goes out unchanged, so the value survives exactly; whole numbers in a Float
  // field also take the full nine bytes.
  put_be(std::bit_cast<std::uint64_t>(value), 8);
}

void PacketWriter::put_integer(long long value) {
  NumberBytes number;
  // msgpack chooses the shortest form for the value: 5 takes one byte, 300 takes three.
  msgpack::packer<NumberBytes>(number).pack(value);
  put(number.data, number.size);
}

void PacketWriter::AddRow(const soci::row& row) {
  begin_row();
  for (std::size_t i = 0; i < types_.size(); ++i) {
    // Going through ColumnValue gives these rows the same conversions as SelectPacket's, at the
    // price of one short-lived variant per column.
    const vcl::Variant value = ColumnValue(row, i, types_[i]);
    if (vcl::VarIsClear(value)) {
      put(0xc0);
    } else if (types_[i] == vcl::TFieldType::Float) {
      put_double(value.AsDouble());
    } else if (types_[i] == vcl::TFieldType::Integer) {
      put_integer(value.AsInteger());
    } else {
      put_text(value.AsStringRef());
    }
  }
  // Counted after the last column. If reading a column throws, the bytes of the broken row are
  // already in the chunk, so the writer has to be discarded.
  ++rows_;
}

void PacketWriter::AddRow(const RowStatement& row) {
  begin_row();
  const std::size_t n = types_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int column = static_cast<int>(i);
    if (types_[i] == vcl::TFieldType::String || types_[i] == vcl::TFieldType::FixedChar) {
      // One call answers both questions, whether the column is NULL and what its text is; an empty
      // text is still written as text, not as Null.
      const std::optional<std::string_view> text = row.TextOrNull(column);
      if (text)
        put_text(*text);
      else
        put(0xc0);
      continue;
    }
    if (row.IsNull(column)) {
      put(0xc0);
    } else if (types_[i] == vcl::TFieldType::Float) {
      put_double(row.Double(column));
    } else {
      put_integer(row.Integer(column));
    }
  }
  ++rows_;
}

vcl::Bytes PacketWriter::Finish() {
  // msgpack's largest array header holds a 32-bit count.
  if (rows_ > std::numeric_limits<std::uint32_t>::max())
    throw vcl::EDatabaseError("Linhas demais para o pacote.");
  // next_chunk sets `used` only when it leaves a chunk, so the last one is closed here.
  if (!chunks_.empty()) chunks_.back().used = chunks_.back().capacity - free_;
  // The rows' count in msgpack's shortest form.
  std::uint8_t header[5];
  std::size_t size = 0;
  if (rows_ < 16) {
    header[size++] = static_cast<std::uint8_t>(0x90 | rows_);
  } else if (rows_ < 65536) {
    // For example, 20 rows give 0xdc 0x00 0x14.
    header[size++] = 0xdc;
    header[size++] = static_cast<std::uint8_t>(rows_ >> 8);
    header[size++] = static_cast<std::uint8_t>(rows_);
  } else {
    header[size++] = 0xdd;
    for (int i = 3; i >= 0; --i) header[size++] = static_cast<std::uint8_t>(rows_ >> (8 * i));
  }
  std::size_t total = head_.size() + size;
  for (const Chunk& c : chunks_) total += c.used;
  vcl::Bytes packet;
  // The exact size is reserved first, so the insertions below never reallocate and copy the
  // packet.
  packet.reserve(total);
  packet.insert(packet.end(), head_.begin(), head_.end());
  packet.insert(packet.end(), header, header + size);
  for (const Chunk& c : chunks_) packet.insert(packet.end(), c.data.get(), c.data.get() + c.used);
  chunks_.clear();
  cursor_ = nullptr;
  free_ = 0;
  rows_ = 0;
  return packet;
}

vcl::Bytes SelectPacketBytes(soci::session& sql, const std::vector<vcl::TFieldDefData>& fields,
                             const char* text, const std::vector<std::string_view>& params) {
  // Built before the statement is prepared, so an unsupported field type raises its error before
  // the database is asked for anything.
  PacketWriter writer(fields);
  const std::unique_ptr<RowStatement> statement = PrepareRowStatement(sql, text);
  // Parameter ?1 is the first element of params, hence the shift by one.
  for (std::size_t i = 0; i < params.size(); ++i)
    statement->Bind(static_cast<int>(i + 1), params[i]);
  while (statement->Step()) writer.AddRow(*statement);
  return writer.Finish();
}

}  // namespace appserver
