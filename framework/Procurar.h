#pragma once
// The find dialog over a data set: a field and the start of its text.

#include "platform/TDataSet.h"

namespace Procurar {

// Asks (the backend's Find) for a visible field and a text, and goes to the first row whose
// field's display text starts with the text, ignoring letter case. True when found; nothing
// found shows "Registro não encontrado." (information) and leaves the data set where it was;
// cancelling, an empty text or an empty data set do nothing and return false.
bool Procura(vcl::TDataSet& data_set);

}  // namespace Procurar
