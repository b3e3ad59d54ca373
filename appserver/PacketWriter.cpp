#include "appserver/PacketWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <msgpack.hpp>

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
  void write(const char* bytes, std::size_t n) {
    std::memcpy(data + size, bytes, n);
    size += n;
  }
};

// The rows' count is known at the end: its header is written in its widest form until then.
constexpr std::size_t kWideArrayHeader = 5;
constexpr std::size_t kFirstSize = 4096;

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
        throw vcl::EDatabaseError("Campo '" + f.Name + "' de tipo " + FieldTypeName(f.DataType) +
                                  " não é escrito direto no pacote.");
    }
    types_.push_back(f.DataType);
    pk.pack_array(3);
    pack_key(pk, f.Name);
    pack_key(pk, FieldTypeName(f.DataType));
    pk.pack(static_cast<std::int64_t>(f.Size < 0 ? 0 : f.Size));
  }
  pack_key(pk, "rows");
  bytes_.resize(kFirstSize);
  put(head.data(), head.size());
  rows_at_ = used_;
  room(kWideArrayHeader);
}

std::uint8_t* PacketWriter::room(std::size_t size) {
  if (used_ + size > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), used_ + size));
  std::uint8_t* at = bytes_.data() + used_;
  used_ += size;
  return at;
}

void PacketWriter::put(const void* data, std::size_t size) {
  std::memcpy(room(size), data, size);
}

void PacketWriter::put_be(std::uint64_t value, int size) {
  std::uint8_t* be = room(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) be[i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
}

// As msgpack's pack_str: the shortest header for the length.
void PacketWriter::put_text(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 32) {
    std::uint8_t* at = room(1 + n);
    at[0] = static_cast<std::uint8_t>(0xa0 | n);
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

void PacketWriter::AddRow(const RowStatement& row) {
  const std::size_t n = types_.size();
  put(static_cast<std::uint8_t>(n < 16 ? 0x90 | n : 0xdc));
  if (n >= 16) put_be(n, 2);
  for (std::size_t i = 0; i < n; ++i) {
    const int column = static_cast<int>(i);
    if (types_[i] == vcl::TFieldType::String || types_[i] == vcl::TFieldType::FixedChar) {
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
      put(0xcb);
      put_be(std::bit_cast<std::uint64_t>(row.Double(column)), 8);
    } else {
      NumberBytes number;
      msgpack::packer<NumberBytes>(number).pack(row.Integer(column));
      put(number.data, number.size);
    }
  }
  ++rows_;
}

vcl::Bytes PacketWriter::Finish() {
  if (rows_ > std::numeric_limits<std::uint32_t>::max())
    throw vcl::EDatabaseError("Linhas demais para o pacote.");
  // The header in msgpack's shortest form; the rows move up when it is shorter than its room.
  std::uint8_t header[kWideArrayHeader];
  std::size_t size = 0;
  if (rows_ < 16) {
    header[size++] = static_cast<std::uint8_t>(0x90 | rows_);
  } else if (rows_ < 65536) {
    header[size++] = 0xdc;
    header[size++] = static_cast<std::uint8_t>(rows_ >> 8);
    header[size++] = static_cast<std::uint8_t>(rows_);
  } else {
    header[size++] = 0xdd;
    for (int i = 3; i >= 0; --i) header[size++] = static_cast<std::uint8_t>(rows_ >> (8 * i));
  }
  bytes_.resize(used_);
  const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(rows_at_);
  std::copy_n(header, size, at);
  bytes_.erase(at + static_cast<std::ptrdiff_t>(size), at + kWideArrayHeader);
  rows_ = 0;
  used_ = 0;
  return std::move(bytes_);
}

vcl::Bytes SelectPacketBytes(soci::session& sql, const std::vector<vcl::TFieldDefData>& fields,
                             const char* text, const std::vector<std::string_view>& params) {
  PacketWriter writer(fields);
  const std::unique_ptr<RowStatement> statement = PrepareRowStatement(sql, text);
  for (std::size_t i = 0; i < params.size(); ++i)
    statement->Bind(static_cast<int>(i + 1), params[i]);
  while (statement->Step()) writer.AddRow(*statement);
  return writer.Finish();
}

}  // namespace appserver
