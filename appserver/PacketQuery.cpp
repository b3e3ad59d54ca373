/*
 * Turns the rows of a SELECT into variants of the declared field types. PreparedPacketQuery picks
 * its engine once, in the constructor: a SqliteStatement on SQLite, a SOCI statement otherwise.
 * Run copies the parameters into params_ and steps through the rows on that route. Both routes end
 * in the same conversion, so a field's value follows the same rules whichever engine read it.
 */
#include "appserver/PacketQuery.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "appserver/Database.h"
#include "appserver/SqliteStatement.h"
#include "platform/Exceptions.h"
#include "platform/ScopeGuard.h"

namespace appserver {
namespace {

double text_to_double(const std::string& text) {
  char* end = nullptr;
  // strtod reads the longest number at the start and ignores what follows, so "12.5 kg" gives
  // 12.5. Text with no number at its start, the empty one included, raises the error.
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) throw vcl::EDatabaseError("valor numérico inválido no banco: " + text);
  return value;
}

std::string number_to_text(double value) {
  // Whole numbers are printed as integers because to_chars picks the shortest form, which for
  // 100000 is "1e+05". Below 1e15 the cast to long long is exact.
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buffer, result.ptr);
}

// A column's value, read as text or as a number, in the field's type.
vcl::Variant converted(bool is_text, std::string text, double number, vcl::TFieldType type) {
  switch (type) {
    case vcl::TFieldType::String:
    case vcl::TFieldType::FixedChar:
      return is_text ? vcl::Variant(std::move(text)) : vcl::Variant(number_to_text(number));
    case vcl::TFieldType::Float:
      return is_text ? text_to_double(text) : number;
    case vcl::TFieldType::Integer:
      // The cast cuts toward zero, 7.9 becoming 7. Values pass through a double on the way, which
      // is exact for integers up to 2^53.
      return static_cast<long long>(is_text ? text_to_double(text) : number);
    case vcl::TFieldType::Boolean:
      // As text, these three spellings alone are true, in this case; any other text is false.
      return is_text ? (text == "S" || text == "1" || text == "true") : number != 0;
    case vcl::TFieldType::Date:
      return vcl::TDateTime{is_text ? text_to_double(text) : number};
  }
  return vcl::Null;
}

}  // namespace

vcl::Variant ColumnValue(const soci::row& row, std::size_t i, vcl::TFieldType type) {
  // Tested first because SOCI throws when a NULL is read as a plain value.
  if (row.get_indicator(i) == soci::i_null) return vcl::Null;
  double number = 0;
  std::string text;
  bool is_text = false;
  // row.get must ask for the very type SOCI reports for the column, or it throws; hence one branch
  // for each and the widening to double afterwards.
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
    case soci::dt_xml:
    case soci::dt_blob:
      text = row.get<std::string>(i);
      is_text = true;
      break;
    case soci::dt_double:
      number = row.get<double>(i);
      break;
    case soci::dt_integer:
      number = row.get<int>(i);
      break;
    case soci::dt_long_long:
      number = static_cast<double>(row.get<long long>(i));
      break;
    case soci::dt_unsigned_long_long:
      number = static_cast<double>(row.get<unsigned long long>(i));
      break;
    case soci::dt_date:
      throw vcl::EDatabaseError("coluna de data não esperada: " +
                                row.get_properties(i).get_name());
  }
  return converted(is_text, std::move(text), number, type);
}

PreparedPacketQuery::PreparedPacketQuery(soci::session& sql, std::vector<vcl::TFieldDefData> fields,
                                         const std::string& text, std::size_t param_count)
    : fields_(std::move(fields)), params_(param_count) {
  if (EngineOf(sql) == Engine::Sqlite) {
    // SQLite numbers ":name" parameters in their order, as SOCI binds them.
    sqlite_ = std::make_unique<SqliteStatement>(sql, text.c_str());
    return;
  }
  statement_.emplace(sql);
  // SOCI keeps the address of each string, and parameters are matched by position: the first in
  // params_ goes to the first in the text.
  for (auto& param : params_) statement_->exchange(soci::use(param));
  statement_->exchange(soci::into(row_));
  // SOCI's order for a statement built by hand: exchange the variables, allocate, prepare, then
  // bind them.
  statement_->alloc();
  statement_->prepare(text);
  statement_->define_and_bind();
}

// Defined here, where SqliteStatement is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
PreparedPacketQuery::~PreparedPacketQuery() = default;

vcl::TDataPacket PreparedPacketQuery::Run(std::span<const std::string_view> params) {
  if (params.size() != params_.size()) throw vcl::EInvalidOperation("wrong number of parameters");
  // Assigned in place: the bound strings keep their addresses and their memory.
  for (std::size_t i = 0; i < params.size(); ++i) params_[i].assign(params[i]);
  if (sqlite_) return run_sqlite(params);
  vcl::TDataPacket packet;
  packet.Fields = fields_;
  // execute(true) also fetches the first row, so the loop reads row_ before it calls fetch. Each
  // fetch overwrites row_, which is why the values are copied out first.
  bool more = statement_->execute(true);
  while (more) {
    vcl::PacketRow values;
    values.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      values.push_back(ColumnValue(row_, i, fields_[i].DataType));
    }
    packet.Rows.push_back(std::move(values));
    more = statement_->fetch();
  }
  return packet;
}

vcl::TDataPacket PreparedPacketQuery::run_sqlite(std::span<const std::string_view> params) {
  // Binds the object's own copies, not the caller's views, whose memory need not outlive the call.
  // SQLite counts parameters from 1 but columns from 0.
  for (std::size_t i = 0; i < params.size(); ++i)
    sqlite_->Bind(static_cast<int>(i + 1), params_[i]);
  vcl::TDataPacket packet;
  packet.Fields = fields_;
  // A statement left inside its rows would keep its read transaction open.
  const vcl::ScopeFail reset([&] { sqlite_->Reset(); });
  while (sqlite_->Step()) {
    vcl::PacketRow values;
    values.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const int column = static_cast<int>(i);
      if (sqlite_->IsNull(column)) {
        values.emplace_back(vcl::Null);
        continue;
      }
      // Asked anew for every row, since SQLite types each value and not the column: one row may
      // hold text where the next holds a number.
      const bool is_text = sqlite_->IsText(column);
      values.push_back(converted(is_text, is_text ? std::string(sqlite_->Text(column)) : std::string(),
                                 is_text ? 0 : sqlite_->Double(column), fields_[i].DataType));
    }
    packet.Rows.push_back(std::move(values));
  }
  return packet;
}

}  // namespace appserver
