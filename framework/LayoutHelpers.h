#pragma once
// Builders the screens' layouts share: bold captions, data set fields, grid columns, the controls
// of a code line (label, typed box, search button, name box), the server connection and the
// dialect texts of a look-up. They set what every screen sets alike and decide nothing.

#include <functional>
#include <string>
#include <vector>

#include "TADOIBQuery.h"
#include "TBtnPesquisa.h"
#include "TNetConnection.h"
#include "TfrmBase.h"
#include "platform/DBCtrls.h"
#include "platform/DBGrids.h"
#include "platform/StdCtrls.h"
#include "platform/TClientDataSet.h"

namespace frm {

// What names a screen: the form's name, its window caption, the screen code lblCodTela shows and
// its help topic.
void IdentifyScreen(TfrmBase& form, std::string name, std::string caption, std::string code,
                    std::string help_file, int help_context);

// The caption in bold (labels, group boxes, buttons).
void SetBold(vcl::TControl& control);

// A field of a client data set; an empty label leaves the field name as its label.
vcl::TField& AddDataField(vcl::TClientDataSet& data_set, const std::string& name,
                          vcl::TFieldType type, int size, const std::string& label = {},
                          bool visible = true);

// A list the user reads and moves through: read-only, whole rows selected, the selection shown
// when the grid has no focus.
void SetListOptions(vcl::TDBGrid& grid);

// A column of `grid` showing `field` under `title`.
vcl::TColumn& AddGridColumn(vcl::TDBGrid& grid, const std::string& field, const std::string& title,
                            int width);

// A control owned by `owner`, placed in `parent`.
template <class T>
T& CreateControl(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name, int left,
                 int top, int width, int height) {
  T& control = owner.Create<T>(std::move(name));
  control.SetParent(parent);
  control.SetBounds(left, top, width, height);
  return control;
}

// A control owned by `owner`, aligned in `parent`; `height` is the height of a control aligned
// at the top or the bottom.
template <class T>
T& CreateAligned(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                 vcl::TAlign align, int height = 0) {
  T& control = owner.Create<T>(std::move(name));
  control.SetParent(parent);
  control.SetAlign(align);
  if (height > 0) control.SetHeight(height);
  return control;
}

// A field's caption, one line high.
vcl::TLabel& CreateLabel(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                         const std::string& caption, int left, int top, int width);

// A box the user types into, on the info-tip background, at its place in the tab order.
template <class T>
T& CreateInputBox(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name, int left,
                  int top, int width, int tab_order) {
  T& box = CreateControl<T>(owner, parent, std::move(name), left, top, width, 21);
  box.SetColor(vcl::clInfoBk);
  box.SetTabOrder(tab_order);
  return box;
}

// The name beside a code: shown, never typed into, left out of the tab order.
vcl::TEdit& CreateNameBox(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                          int left, int top, int width);

// A button's hint, shown, and the icon the renderer draws on it.
void SetHintedIcon(vcl::TSpeedButton& button, std::string hint, std::string icon_name);

// A data-aware box showing `field` of `source`, never typed into.
vcl::TDBEdit& CreateShownField(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                               int left, int top, int width, vcl::TDataSource& source,
                               std::string field);

// The search button beside `associate`: "Pesquisar", listing `source` under `title`, with
// `empty_error` for a search that finds nothing to list.
TBtnPesquisa& CreateSearchButton(vcl::TComponent& owner, vcl::TWinControl* parent, std::string name,
                                 int left, int top, vcl::TWinControl& associate, std::string title,
                                 vcl::TDataSource& source, std::string empty_error);

// The screen's connection to `server_name`; failures raise (ThrowException false, as the screens
// set it), and `before_connect` sets host and port.
TNetConnection& CreateServerConnection(vcl::TComponent& owner, std::string name,
                                       std::string server_name,
                                       std::function<void(vcl::TSocketConnection&)> before_connect);

// The four texts of a look-up: `standard` for SQLite, PostgreSQL and Oracle (whose connections
// know NVL), `mssql` for SQL Server, `firebird` for Firebird.
void SetQueryTexts(TADOIBQuery& query, std::vector<std::string> standard,
                   std::vector<std::string> mssql, std::vector<std::string> firebird);

}  // namespace frm
