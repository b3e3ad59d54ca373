#pragma once
// A read-only direct SQL look-up on the shared connection, with one text per database dialect;
// it is a client data set filled when it opens.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dtmDBGeral.h"
#include "platform/TClientDataSet.h"

namespace frm {

// Lines of an SQL text; the text run is the lines joined by single blanks.
class TSQLLines {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
  const std::vector<std::string>& Lines() const { return lines_; }
  int Count() const { return static_cast<int>(lines_.size()); }
  bool IsEmpty() const { return lines_.empty(); }
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

// A parameter of the query: bound by value when the query opens, never pasted into the text.
class TParam {
 public:
  explicit TParam(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  const vcl::Variant& Value() const { return value_; }
  void SetValue(const vcl::Variant& v) { value_ = v; }
  std::string AsString() const { return vcl::VarToStr(value_); }
  void SetAsString(const std::string& text) { value_ = vcl::Variant(text); }
  // Null: with the suite's texts, "every row".
  void Clear() { value_ = vcl::Variant(vcl::Null); }
  bool IsNull() const { return vcl::VarIsClear(value_); }

 private:
  std::string name_;
  vcl::Variant value_{vcl::Null};
};

// A persistent string field of a query, as a layout declares it.
struct TADOIBStringField {
  std::string FieldName;
  int Size = 0;
  std::string DisplayLabel;  // empty: the field name
  bool Visible = true;
};

class TADOIBQuery : public vcl::TClientDataSet {
 public:
  TADOIBQuery();
  ~TADOIBQuery() override;

  TSQLLines& SQL() { return sql_; }
  TSQLLines& SQL_ORACLE() { return sql_oracle_; }
  TSQLLines& SQL_MSSQL() { return sql_mssql_; }
  TSQLLines& SQL_IB() { return sql_ib_; }
  const TSQLLines& SQL() const { return sql_; }

  // The text for a dialect: SQL_IB on Firebird, SQL_MSSQL on SQL Server, SQL_ORACLE on Oracle,
  // the default SQL elsewhere (and wherever the dialect's own text is empty).
  std::string SQLFor(dtmDBGeral::TDialect dialect) const;

  // Parameters are the ":NAME" marks of the texts (names ignore case). A name none of the texts
  // holds raises vcl::EDatabaseError "Parâmetro 'X' não encontrado.". Values survive Close.
  TParam& ParamByName(const std::string& name);

  using vcl::TClientDataSet::AddField;
  // Declares a persistent string field (while closed), with its label and visibility.
  vcl::TField& AddField(const TADOIBStringField& field);

  // The connection it runs on: the shared one, dtmDBGeral::adcGeral().
  dtmDBGeral::TADOConnection& Connection() const;

  // Runs the text that fits the connection with the parameters bound, and opens on the first
  // row. Opening an open query does nothing. A failing query raises vcl::EDatabaseError
  // "Erro ao consultar o banco de dados: <detail>" and leaves the query closed.
  void Open();
  void SetActive(bool active) { active ? Open() : Close(); }

 private:
  TSQLLines sql_, sql_oracle_, sql_mssql_, sql_ib_;
  std::map<std::string, TParam> params_;  // by upper-case name
};

}  // namespace frm
