#include "LayoutHelpers.h"

namespace frm {

void IdentifyScreen(TfrmBase& form, std::string name, std::string caption, std::string code,
                    std::string help_file, int help_context) {
  form.SetName(std::move(name));
  form.SetCaption(std::move(caption));
  form.lblCodTela.SetCaption(std::move(code));
  form.SetHelpFile(std::move(help_file));
  form.SetHelpContext(help_context);
}

void SetBold(vcl::TControl& control) {
  control.FontRef().Bold = true;
  control.FontChanged();
}

vcl::TField& AddDataField(vcl::TClientDataSet& data_set, const std::string& name,
                          vcl::TFieldType type, int size, const std::string& label, bool visible) {
  vcl::TField& field = data_set.AddField(name, type, size);
  if (!label.empty()) field.SetDisplayLabel(label);
  field.SetVisible(visible);
  return field;
}

void SetListOptions(vcl::TDBGrid& grid) {
  grid.SetReadOnly(true);
  grid.SetOptions(vcl::dgTitles | vcl::dgColumnResize | vcl::dgColLines | vcl::dgRowLines |
                  vcl::dgRowSelect | vcl::dgAlwaysShowSelection);
}

vcl::TColumn& AddGridColumn(vcl::TDBGrid& grid, const std::string& field, const std::string& title,
                            int width) {
  vcl::TColumn& column = grid.AddColumn(field);
  column.SetTitleCaption(title);
  column.SetWidth(width);
  return column;
}

vcl::TLabel& CreateLabel(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                         const std::string& caption, int left, int top, int width) {
  auto& label = CreateControl<vcl::TLabel>(owner, parent, std::move(name), left, top, width, 13);
  label.SetCaption(caption);
  return label;
}

vcl::TEdit& CreateNameBox(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                          int left, int top, int width) {
  auto& box = CreateControl<vcl::TEdit>(owner, parent, std::move(name), left, top, width, 21);
  box.SetEnabled(false);
  box.SetColor(vcl::clBtnFace);
  box.SetTabStop(false);
  return box;
}

void SetHintedIcon(vcl::TSpeedButton& button, std::string hint, std::string icon_name) {
  button.SetHint(std::move(hint));
  button.SetShowHint(true);
  button.SetIconName(std::move(icon_name));
}

vcl::TDBEdit& CreateShownField(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                               int left, int top, int width, vcl::TDataSource& source,
                               std::string field) {
  auto& box = CreateControl<vcl::TDBEdit>(owner, parent, std::move(name), left, top, width, 21);
  box.SetDataSource(&source);
  box.SetDataField(std::move(field));
  box.SetEnabled(false);
  box.SetReadOnly(true);
  return box;
}

TBtnPesquisa& CreateSearchButton(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                                 int left, int top, vcl::TWinControl& associate, std::string title,
                                 vcl::TDataSource& source, std::string empty_error) {
  auto& button = CreateControl<TBtnPesquisa>(owner, parent, std::move(name), left, top, 21, 21);
  SetHintedIcon(button, "Pesquisar", "pesquisar");
  button.SetAssociate(&associate);
  button.SetTitle(std::move(title));
  button.SetDataSource(&source);
  button.SetEmptyError(std::move(empty_error));
  return button;
}

TNetConnection& CreateServerConnection(
    vcl::TComponent& owner, std::string name, std::string server_name,
    std::function<void(vcl::TSocketConnection&)> before_connect) {
  auto& connection = owner.Create<TNetConnection>(std::move(name));
  connection.SetServerName(std::move(server_name));
  connection.SetThrowException(false);
  connection.BeforeConnect = std::move(before_connect);
  return connection;
}

void SetQueryTexts(TADOIBQuery& query, std::vector<std::string> standard,
                   std::vector<std::string> mssql, std::vector<std::string> firebird) {
  query.SQL_ORACLE().SetLines(standard);
  query.SQL().SetLines(std::move(standard));
  query.SQL_MSSQL().SetLines(std::move(mssql));
  query.SQL_IB().SetLines(std::move(firebird));
}

}  // namespace frm
