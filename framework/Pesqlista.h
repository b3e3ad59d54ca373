#pragma once
// The multi-pick list over a data set: the user chooses several rows, the keys come back as text.

#include <string>

#include "platform/TDataSource.h"

namespace Pesqlista {

// Shows the data set's visible fields (every field when all_fields) and lets the user pick
// rows. True when at least one row was picked: `list` then holds the key field's values of the
// picked rows in the data set's order, each as text, joined by "," without blanks ("01,03").
// An empty data set shows "Não há registros para pesquisar." (information) and returns false;
// cancelling or picking nothing returns false; in both cases `list` is left as it was. The
// data set ends on the first picked row. An unknown key field raises vcl::EDatabaseError.
bool PesquisaLista(vcl::TDataSource& source, const std::string& key_field, const std::string& title,
                   bool all_fields, std::string& list);

}  // namespace Pesqlista
