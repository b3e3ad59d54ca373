/*
 * Splits the caller's text into a title and an empty-set message, then lets the user choose one
 * row in the backend's list. The data set moves only after the answer has been checked against its
 * record count.
 */
#include "Pesquisa.h"

#include "platform/Backend.h"
#include "platform/Dialogs.h"

namespace Pesquisa {

namespace {

std::vector<std::string> columns_of(vcl::TDataSet& ds, bool all_fields) {
  std::vector<std::string> names;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    vcl::TField& f = ds.Fields(i);
    if (all_fields || f.Visible()) names.push_back(f.FieldName());
  }
  return names;
}

}  // namespace

bool Pesquisar(vcl::TDataSource& source, const std::string& title_and_empty, bool all_fields,
               bool show_empty) {
  const auto bar = title_and_empty.find('|');
  // Without a bar, find gives npos and substr takes the whole text; "Itens|Nada" gives the title
  // "Itens" and the message "Nada".
  const std::string title = title_and_empty.substr(0, bar);
  const std::string empty_text =
      bar == std::string::npos ? std::string("Não há registros para pesquisar.") : title_and_empty.substr(bar + 1);

  vcl::TDataSet* ds = source.DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) {
    if (show_empty) vcl::MessageDlg(empty_text, vcl::TMsgDlgType::mtInformation, vcl::mbOK, 0);
    return false;
  }
  vcl::TPickListRequest request;
  request.Title = title;
  request.DataSet = ds;
  request.FieldNames = columns_of(*ds, all_fields);
  request.Multiple = false;
  const auto picked = vcl::Application().Backend().PickList(request);
  if (!picked || picked->empty()) return false;
  const int row = picked->front();
  if (row < 0 || row >= ds->RecordCount()) return false;
  // Rows in the answer count from 0 and record numbers from 1, so row 0 is record 1.
  ds->SetRecNo(row + 1);
  return true;
}

}  // namespace Pesquisa
