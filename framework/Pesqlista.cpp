/*
 * Offers the rows of a data set in the backend's multiple-choice list and turns the chosen row
 * numbers into one text of keys. The caller's list and the current record change only at the end,
 * once at least one usable row is known.
 */
#include "Pesqlista.h"

#include <algorithm>

#include "platform/Backend.h"
#include "platform/Dialogs.h"

namespace Pesqlista {

bool PesquisaLista(vcl::TDataSource& source, const std::string& key_field, const std::string& title,
                   bool all_fields, std::string& list) {
  vcl::TDataSet* ds = source.DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) {
    vcl::MessageDlg("Não há registros para pesquisar.", vcl::TMsgDlgType::mtInformation, vcl::mbOK, 0);
    return false;
  }
  // Looked up before the list opens, so an unknown key field raises before the user has picked
  // anything.
  const int key_index = ds->FieldByName(key_field).Index();
  vcl::TPickListRequest request;
  request.Title = title;
  request.DataSet = ds;
  request.Multiple = true;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    vcl::TField& f = ds->Fields(i);
    if (all_fields || f.Visible()) request.FieldNames.push_back(f.FieldName());
  }
  const auto answer = vcl::Application().Backend().PickList(request);
  if (!answer) return false;
  std::vector<int> rows;
  for (const int r : *answer) {
    if (r >= 0 && r < ds->RecordCount()) rows.push_back(r);
  }
  // Sorting restores data set order and puts repeats side by side for unique: 4, 1, 4 becomes 1,
  // 4.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return false;
  std::string joined;
  for (const int r : rows) {
    if (!joined.empty()) joined += ',';
    joined += vcl::VarToStr(ds->ValueAt(r, key_index));
  }
  ds->SetRecNo(rows.front() + 1);
  list = std::move(joined);
  return true;
}

}  // namespace Pesqlista
