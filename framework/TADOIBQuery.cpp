#include "TADOIBQuery.h"

#include <soci/soci.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <set>

#include "platform/DataPacket.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace frm {

namespace {

// The cast matters because std::isalpha is undefined for negative char values, which bytes of
// accented letters can be.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A quoted literal or name starting at i is copied to out whole (to the end of the text when
// unterminated) and i moves past it; false when sql[i] opens none.
bool copy_quoted(const std::string& sql, std::size_t& i, std::string& out) {
  const char c = sql[i];
  if (c != '\'' && c != '"') return false;
  // A doubled quote needs no special case: 'it''s' is copied as two quoted pieces in a row, with
  // the same text as result.
  const std::size_t end = sql.find(c, i + 1);
  const std::size_t stop = end == std::string::npos ? sql.size() : end + 1;
  out.append(sql, i, stop - i);
  i = stop;
  return true;
}

// The text with each ":NAME" mark (outside quotes; "::" casts left alone) replaced by a fresh
// positional placeholder, and the names in order of appearance, upper case.
struct Marked {
  std::string text;
  std::vector<std::string> names;
};

// A name used twice gets two placeholders: "a = :x or b = :x" becomes "a = :p1 or b = :p2" with
// the names X, X. Binding by position then works without matching names again.
Marked mark_params(const std::string& sql) {
  Marked out;
  out.text.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (copy_quoted(sql, i, out.text)) continue;
    // Both colons are consumed together; otherwise the second one in "x::text" would be read as
    // the start of a mark named TEXT.
    if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out.text += "::";
      i += 2;
      continue;
    }
    if (c == ':' && i + 1 < sql.size() && ident_start(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < sql.size() && ident_char(sql[j])) ++j;
      out.names.push_back(vcl::AnsiUpperCase(sql.substr(i + 1, j - i - 1)));
      out.text += ":p" + std::to_string(out.names.size());
      i = j;
      continue;
    }
    out.text += c;
    ++i;
  }
  return out;
}

// One parameter value in storage that SOCI can point at; kind tells which of the three value
// members is in use.
struct Bound {
  long long integer = 0;
  double number = 0;
  std::string text;
  soci::indicator indicator = soci::i_ok;
  enum class Kind { Integer, Number, Text } kind = Kind::Text;
};

Bound bind_value(const vcl::Variant& value) {
  Bound b;
  switch (value.Type()) {
    case vcl::VarType::Empty:
    case vcl::VarType::Null:
      // The kind stays Text here; the indicator makes the database see a null whatever the text
      // holds.
      b.indicator = soci::i_null;
      break;
    case vcl::VarType::Boolean:
      b.kind = Bound::Kind::Integer;
      b.integer = value.AsBoolean() ? 1 : 0;
      break;
    case vcl::VarType::Integer:
      b.kind = Bound::Kind::Integer;
      b.integer = value.AsInteger();
      break;
    case vcl::VarType::Double:
      b.kind = Bound::Kind::Number;
      b.number = value.AsDouble();
      break;
    case vcl::VarType::Date: {
      int y = 0, m = 0, d = 0;
      vcl::DecodeDate(value.AsDate(), y, m, d);
      char buffer[16];
      // Dates travel as text in year-month-day order, such as "2024-03-05"; ten characters and the
      // terminator fit the buffer.
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
      b.text = buffer;
      break;
    }
    default:
      b.text = value.AsString();
  }
  return b;
}

vcl::Variant read_cell(const soci::row& row, std::size_t i) {
  // Must come first, because SOCI throws when a null cell is read as a plain value.
  if (row.get_indicator(i) == soci::i_null) return vcl::Variant(vcl::Null);
  // SOCI's get wants the C++ type that matches the column's type, so each case reads with its own
  // type and widens afterwards.
  switch (row.get_properties(i).get_data_type()) {
    case soci::dt_string:
    case soci::dt_xml:
    case soci::dt_blob:
      return vcl::Variant(row.get<std::string>(i));
    case soci::dt_double:
      return vcl::Variant(row.get<double>(i));
    case soci::dt_integer:
      return vcl::Variant(static_cast<long long>(row.get<int>(i)));
    case soci::dt_long_long:
      return vcl::Variant(static_cast<long long>(row.get<long long>(i)));
    case soci::dt_unsigned_long_long:
      return vcl::Variant(static_cast<long long>(row.get<unsigned long long>(i)));
    case soci::dt_date: {
      const std::tm tm = row.get<std::tm>(i);
      // std::tm counts years from 1900 and months from 0. The time of day is dropped.
      return vcl::Variant(vcl::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    }
  }
  return vcl::Variant(vcl::Null);
}

vcl::TFieldType type_of(soci::data_type type) {
  switch (type) {
    case soci::dt_double: return vcl::TFieldType::Float;
    case soci::dt_integer:
    case soci::dt_long_long:
    case soci::dt_unsigned_long_long: return vcl::TFieldType::Integer;
    case soci::dt_date: return vcl::TFieldType::Date;
    default: return vcl::TFieldType::String;
  }
}

// A value in the type of its field, so a declared string field takes a numeric column too.
vcl::Variant as_field_type(const vcl::Variant& value, vcl::TFieldType type) {
  // Nulls pass before any conversion, so a missing value does not turn into a zero or an empty
  // text.
  if (value.IsNull()) return value;
  switch (type) {
    case vcl::TFieldType::String:
    case vcl::TFieldType::FixedChar:
      if (value.Type() == vcl::VarType::String) return value;
      if (value.Type() == vcl::VarType::Integer) return vcl::Variant(std::to_string(value.AsInteger()));
      return vcl::Variant(value.AsString());
    case vcl::TFieldType::Float:
      return vcl::Variant(value.AsDouble());
    case vcl::TFieldType::Integer:
      return vcl::Variant(static_cast<long long>(value.AsInteger()));
    case vcl::TFieldType::Boolean:
      return vcl::Variant(value.AsBoolean());
    case vcl::TFieldType::Date:
      return vcl::Variant(value.AsDate());
  }
  return value;
}

std::set<std::string> names_in(const std::string& sql) {
  const Marked marked = mark_params(sql);
  return {marked.names.begin(), marked.names.end()};
}

}  // namespace

std::string TSQLLines::Text() const {
  std::string out;
  for (const auto& line : lines_) {
    // The blank keeps the last word of one line apart from the first word of the next.
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

TADOIBQuery::TADOIBQuery() = default;

TADOIBQuery::~TADOIBQuery() = default;

std::string TADOIBQuery::SQLFor(dtmDBGeral::TDialect dialect) const {
  const TSQLLines* chosen = &sql_;
  switch (dialect) {
    case dtmDBGeral::TDialect::Firebird: chosen = &sql_ib_; break;
    case dtmDBGeral::TDialect::MSSQL: chosen = &sql_mssql_; break;
    case dtmDBGeral::TDialect::Oracle: chosen = &sql_oracle_; break;
    default: break;
  }
  // A dialect without a text of its own falls back to the general one, which the dialects not
  // listed above use directly.
  return chosen->IsEmpty() ? sql_.Text() : chosen->Text();
}

// Parameters are created on first request, under the upper-case name that Open looks up. The name
// may occur in any of the four texts, not only in the one for the current dialect. A parameter
// already created is returned without searching the texts again.
TParam& TADOIBQuery::ParamByName(const std::string& name) {
  const std::string key = vcl::AnsiUpperCase(name);
  if (auto it = params_.find(key); it != params_.end()) return it->second;
  for (const TSQLLines* text : {&sql_, &sql_oracle_, &sql_mssql_, &sql_ib_}) {
    if (names_in(text->Text()).count(key) != 0) return params_.emplace(key, TParam(name)).first->second;
  }
  throw vcl::EDatabaseError("Parâmetro '" + name + "' não encontrado.");
}

vcl::TField& TADOIBQuery::AddField(const TADOIBStringField& field) {
  vcl::TField& f = AddField(field.FieldName, vcl::TFieldType::String, field.Size);
  // An empty label is not copied, so the field keeps the label it was created with.
  if (!field.DisplayLabel.empty()) f.SetDisplayLabel(field.DisplayLabel);
  f.SetVisible(field.Visible);
  return f;
}

dtmDBGeral::TADOConnection& TADOIBQuery::Connection() const {
  return dtmDBGeral::adcGeral();
}

void TADOIBQuery::Open() {
  if (Active()) return;
  dtmDBGeral::TADOConnection& connection = Connection();
  soci::session& session = connection.Session();
  // SQLite and PostgreSQL run the default text as it stands: both have NVL (the connection's own
  // on SQLite, the schema's on PostgreSQL).
  const std::string text = SQLFor(connection.Dialect());
  const Marked marked = mark_params(text);

  // Declared fields keep their types; the packet must carry each of them.
  std::vector<vcl::TFieldDefData> declared;
  for (int i = 0; i < FieldCount(); ++i) {
    const vcl::TField& f = Fields(i);
    declared.push_back({f.FieldName(), f.DataType(), f.Size()});
  }

  vcl::TDataPacket packet;
  try {
    std::vector<Bound> bound;
    bound.reserve(marked.names.size());  // soci keeps pointers into it
    for (const auto& name : marked.names) {
      const auto it = params_.find(name);
      bound.push_back(bind_value(it == params_.end() ? vcl::Variant(vcl::Null) : it->second.Value()));
    }
    soci::statement st(session);
    for (auto& b : bound) {
      switch (b.kind) {
        case Bound::Kind::Integer: st.exchange(soci::use(b.integer, b.indicator)); break;
        case Bound::Kind::Number: st.exchange(soci::use(b.number, b.indicator)); break;
        case Bound::Kind::Text: st.exchange(soci::use(b.text, b.indicator)); break;
      }
    }
    soci::row row;
    st.exchange(soci::into(row));
    st.alloc();
    st.prepare(marked.text);
    st.define_and_bind();

    std::vector<int> declared_of;  // per column: index in `declared`, or -1
    std::vector<int> width;        // per column: longest text, for undeclared strings
    // The packet's fields from the statement's columns: a declared field where one has the
    // column's name, else one made from the column.
    auto describe = [&] {
      for (std::size_t c = 0; c < row.size(); ++c) {
        const soci::column_properties& props = row.get_properties(c);
        const std::string name = vcl::AnsiUpperCase(props.get_name());
        int found = -1;
        for (std::size_t d = 0; d < declared.size(); ++d) {
          if (vcl::AnsiSameText(declared[d].Name, name)) found = static_cast<int>(d);
        }
        declared_of.push_back(found);
        width.push_back(1);
        packet.Fields.push_back(found >= 0 ? declared[static_cast<std::size_t>(found)]
                                           : vcl::TFieldDefData{name, type_of(props.get_data_type()), 0});
      }
    };
    bool got = st.execute(true);
    bool described = false;
    while (got) {
      if (!described) {
        describe();
        described = true;
      }
      vcl::PacketRow values;
      values.reserve(row.size());
      for (std::size_t c = 0; c < row.size(); ++c) {
        vcl::Variant v = as_field_type(read_cell(row, c), packet.Fields[c].DataType);
        if (declared_of[c] < 0 && v.Type() == vcl::VarType::String) {
          width[c] = std::max(width[c], static_cast<int>(vcl::Utf8Length(v.AsStringRef())));
        }
        values.push_back(std::move(v));
      }
      packet.Rows.push_back(std::move(values));
      got = st.fetch();
    }
    if (!described) {
      // No row: the columns still come from the statement's description when SOCI has it;
      // else the declared fields stand for them.
      describe();
      if (packet.Fields.empty()) packet.Fields = declared;
    }
    for (std::size_t c = 0; c < declared_of.size(); ++c) {
      if (declared_of[c] < 0 && packet.Fields[c].DataType == vcl::TFieldType::String) packet.Fields[c].Size = width[c];
    }
  } catch (const vcl::Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw vcl::EDatabaseError(std::string("Erro ao consultar o banco de dados: ") + e.what());
  }
  SetData(vcl::PacketToVariant(packet));
}

}  // namespace frm
