#pragma once
// Runs a SELECT with bound parameters and turns its rows into a data packet of declared fields.

#include <soci/soci.h>

#include <memory>
#include <optional>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataPacket.h"

namespace appserver {

class SqliteStatement;

// The value of column i converted to the field's type; NULL becomes Null. SQLite gives
// expressions no declared type, so numbers may arrive as text and are converted here.
vcl::Variant ColumnValue(const soci::row& row, std::size_t i, vcl::TFieldType type);

// The columns of the statement must come in the order of fields.
template <typename... Params>
vcl::TDataPacket SelectPacket(soci::session& sql, std::vector<vcl::TFieldDefData> fields,
                              const std::string& text, const Params&... params) {
  vcl::TDataPacket packet;
  packet.Fields = std::move(fields);
  soci::rowset<soci::row> rows = ((sql.prepare << text), ..., soci::use(params));
  for (const soci::row& row : rows) {
    vcl::PacketRow values;
    values.reserve(packet.Fields.size());
    for (std::size_t i = 0; i < packet.Fields.size(); ++i) {
      values.push_back(ColumnValue(row, i, packet.Fields[i].DataType));
    }
    packet.Rows.push_back(std::move(values));
  }
  return packet;
}

// A SELECT prepared once and run again with new parameters: small look-ups called for every
// edited row spend most of their time preparing otherwise. Belongs to one database session.
class PreparedPacketQuery {
 public:
  PreparedPacketQuery(soci::session& sql, std::vector<vcl::TFieldDefData> fields,
                      const std::string& text, std::size_t param_count);
  PreparedPacketQuery(const PreparedPacketQuery&) = delete;
  PreparedPacketQuery& operator=(const PreparedPacketQuery&) = delete;

  ~PreparedPacketQuery();

  vcl::TDataPacket Run(std::span<const std::string_view> params);

 private:
  vcl::TDataPacket run_sqlite(std::span<const std::string_view> params);

  std::vector<vcl::TFieldDefData> fields_;
  std::vector<std::string> params_;  // bound by address: sized once, never reallocated
  // On SQLite the statement is SQLite's own: the small look-ups run it on every call, and SOCI's
  // layers around it cost as much as the look-up. PostgreSQL goes through SOCI.
  std::unique_ptr<SqliteStatement> sqlite_;
  soci::row row_;
  std::optional<soci::statement> statement_;
};

inline vcl::TFieldDefData StringField(std::string name, int size) {
  return {std::move(name), vcl::TFieldType::String, size};
}
inline vcl::TFieldDefData FloatField(std::string name) {
  return {std::move(name), vcl::TFieldType::Float, 0};
}
inline vcl::TFieldDefData IntegerField(std::string name) {
  return {std::move(name), vcl::TFieldType::Integer, 0};
}

}  // namespace appserver
