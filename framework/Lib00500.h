#pragma once
// The cost-type list of the cost module ("cus.rdmCustProd"), as the cost-type combo boxes show it.

#include <string>
#include <vector>

namespace frm {
class TNetConnection;
}

namespace Lib00500 {

// The names of the cost types, ordered by number, from GetTiposCusto on the connection (which
// is opened first when closed). The list is kept for NumeroTipoCusto. A failed call raises
// (the list kept before stays). data_module is unused (no cost data module is needed).
std::vector<std::string> ListaTipoCusto(frm::TNetConnection& connection, void* data_module);

// The number (NRTIPOCUSTO) of the entry at this index of the list last loaded; -1 when the
// index is outside it (as a combo box without selection gives -1).
int NumeroTipoCusto(int index);

// The code (CDTIPOCUSTO) of that entry, "" outside the list.
std::string CodigoTipoCusto(int index);

}  // namespace Lib00500
