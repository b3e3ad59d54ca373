#pragma once
// The creation functions by which one screen opens another: declared here so that a screen that
// opens another needs none of its headers. Each is defined by its own unit (Cli_ped0590N.cpp);
// the package links all five units. The four dialogs are modal: each returns once its window
// has closed, and an error while the window is created or shown goes on to the caller.

#include <string>

#include "package/Export.h"
#include "platform/Variant.h"

namespace Cli_ped05907 {
// The automatic registration: a new window at every call.
PED_PKG_EXPORT void criaCadAutomatico();
}  // namespace Cli_ped05907

namespace Cli_ped05908 {
// The price calculation for a branch and a cost type; product data Null: its own filter.
PED_PKG_EXPORT void CriaCalcPrecProd(const std::string& filial, const std::string& tipo_custo,
                                     const vcl::Variant& dados);
}  // namespace Cli_ped05908

namespace Cli_ped05909 {
// The formula editor of a product: a new window at every call.
PED_PKG_EXPORT void CriaCalcPreco(const std::string& produto);
}  // namespace Cli_ped05909

namespace Cli_ped05910 {
// The error report of a calculation, with the server's packet of failed products.
PED_PKG_EXPORT void CriaErros(const vcl::Variant& erros);
}  // namespace Cli_ped05910
