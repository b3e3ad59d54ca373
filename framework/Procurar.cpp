/*
 * Asks the backend for a field and a text, then scans the rows for the first one that starts with
 * it. The scan begins at row 0 whatever the current record is, so repeating a search finds the
 * same row again.
 */
#include "Procurar.h"

#include "platform/Backend.h"
#include "platform/Dialogs.h"
#include "platform/TextFold.h"

namespace Procurar {

bool Procura(vcl::TDataSet& data_set) {
  if (!data_set.Active() || data_set.IsEmpty()) return false;
  vcl::TFindRequest request;
  request.Title = "Procurar";
  for (int i = 0; i < data_set.FieldCount(); ++i) {
    vcl::TField& f = data_set.Fields(i);
    if (!f.Visible()) continue;
    // Names and labels are added together, so both lists keep the same length and order.
    request.FieldNames.push_back(f.FieldName());
    request.FieldLabels.push_back(f.DisplayLabel());
  }
  const auto answer = vcl::Application().Backend().Find(request);
  if (!answer || answer->Text.empty()) return false;
  vcl::TField* field = data_set.FindField(answer->FieldName);
  if (field == nullptr) return false;
  const int col = field->Index();
  // What the grid shows ("10.20.304") or what is stored ("1020304"): either start matches.
  for (int row = 0; row < data_set.RecordCount(); ++row) {
    if (vcl::AnsiStartsText(answer->Text, data_set.DisplayTextAt(row, col)) ||
        vcl::AnsiStartsText(answer->Text, vcl::VarToStr(data_set.ValueAt(row, col)))) {
      data_set.SetRecNo(row + 1);
      return true;
    }
  }
  // Reached only when no row matched; the record number has not been touched.
  vcl::MessageDlg("Registro não encontrado.", vcl::TMsgDlgType::mtInformation, vcl::mbOK, 0);
  return false;
}

}  // namespace Procurar
