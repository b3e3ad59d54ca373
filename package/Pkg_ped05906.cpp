/*
 * Starts, opens and shuts down the package's screens for the program that loads it. Initialize
 * fills the table of screen openers and runs the units' initialisers, IniProc then opens the
 * composition screen, and Finalize undoes Initialize in reverse. The extern "C" functions only
 * forward to these.
 */
#include "package/Pkg_ped05906.h"

#include <iterator>

#include "calculation/Cli_ped05908.h"
#include "composition/Cli_ped05906.h"
#include "error_report/Cli_ped05910.h"
#include "formula/Cli_ped05909.h"
#include "platform/Exceptions.h"
#include "price_history/Cli_ped05912.h"
#include "price_runs/Cli_ped05913.h"
#include "registration/Cli_ped05907.h"
#include "simulation/Cli_ped05911.h"
#include "unit/Openers.h"

namespace Pkg_ped05906 {

// The argument's form is checked before a screen is created. Elements after the first are ignored:
// [a, b] opens the screen with a.
void IniProc(const vcl::Variant& launch) {
  if (launch.IsNull()) {
    Cli_ped05906::CriaCompPrecoProd(vcl::Variant(std::string()));
    return;
  }
  if (!launch.IsArray() || launch.ArrayLength() == 0) {
    throw vcl::EConvertError("Parâmetro de abertura inválido: esperado Null ou um vetor (" +
                             launch.TypeName() + ").");
  }
  Cli_ped05906::CriaCompPrecoProd(launch[0]);
}

namespace {

// Both pointers must be set, since the loops call them without a null check.
struct Unit {
  void (*initialization)();
  void (*finalization)();
};

// The units in their initialisation order; finalisation walks the same table backwards.
constexpr Unit kUnits[] = {
    {Cli_ped05907::Initialization, Cli_ped05907::Finalization},
    {Cli_ped05910::Initialization, Cli_ped05910::Finalization},
    {Cli_ped05911::Initialization, Cli_ped05911::Finalization},
    {Cli_ped05912::Initialization, Cli_ped05912::Finalization},
    {Cli_ped05913::Initialization, Cli_ped05913::Finalization},
    {Cli_ped05908::Initialization, Cli_ped05908::Finalization},
    {Cli_ped05909::Initialization, Cli_ped05909::Finalization},
    {Cli_ped05906::Initialization, Cli_ped05906::Finalization},
};

}  // namespace

// The openers are in place before the first unit initialises, so unit code can already use the
// table.
void Initialize() {
  unit::SetScreenOpeners({Cli_ped05907::criaCadAutomatico, Cli_ped05908::CriaCalcPrecProd,
                          Cli_ped05909::CriaCalcPreco, Cli_ped05910::CriaErros,
                          Cli_ped05911::CriaSimulaCalcPreco, Cli_ped05912::CriaHistPreco,
                          Cli_ped05913::CriaCalcRealizados});
  for (const Unit& u : kUnits) u.initialization();
}

void Finalize() {
  for (auto u = std::rbegin(kUnits); u != std::rend(kUnits); ++u) u->finalization();
  // Emptied only after the last unit has finalised; from then on the table holds no address inside
  // this library, which may be unloaded next.
  unit::SetScreenOpeners({});
}

}  // namespace Pkg_ped05906

extern "C" {

void Pkg_ped05906_Initialize() { Pkg_ped05906::Initialize(); }

void Pkg_ped05906_Finalize() { Pkg_ped05906::Finalize(); }

void Pkg_ped05906_IniProc(const vcl::Variant* launch) {
  // Dereferencing happens only for a non-null pointer; null takes the same path as a Null launch
  // argument.
  Pkg_ped05906::IniProc(launch != nullptr ? *launch : vcl::Variant(vcl::Null));
}

}  // extern "C"
