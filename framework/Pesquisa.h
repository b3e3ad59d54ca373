#pragma once
// The pick list over a data set: the user chooses one row.

#include <string>

#include "platform/TDataSource.h"

namespace Pesquisa {

// "title|empty text": shows the data set's visible fields as columns (every field when
// all_fields is true) and lets the user pick a row. True when a row was picked: the data set is
// then on that row. An empty (or closed) data set shows the empty text as an information box
// when show_empty is true, and returns false. Cancelling returns false and leaves the data set
// where it was. Without a bar the whole text is the title and the empty text is
// "Não há registros para pesquisar.".
bool Pesquisar(vcl::TDataSource& source, const std::string& title_and_empty, bool all_fields,
               bool show_empty);

}  // namespace Pesquisa
