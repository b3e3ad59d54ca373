// The price calculation opened from the real composition screen and opening the real error
// report and the real review of a simulation, the four linked on purpose; the composition
// screen's other openers open nothing.

#include "calculation/Cli_ped05908.h"
#include "composition/Cli_ped05906.h"
#include "error_report/Cli_ped05910.h"
#include "simulation/Cli_ped05911.h"
#include "tests/composition/FakeOpeners.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

void InitializeUnits() {
  unit::Openers openers = FakeOpeners();
  openers.CriaCalcPrecProd = Cli_ped05908::CriaCalcPrecProd;
  openers.CriaErros = Cli_ped05910::CriaErros;
  openers.CriaSimulaCalcPreco = Cli_ped05911::CriaSimulaCalcPreco;
  unit::SetScreenOpeners(std::move(openers));
  Cli_ped05910::Initialization();
  Cli_ped05911::Initialization();
  Cli_ped05908::Initialization();
  Cli_ped05906::Initialization();
}

void FinalizeUnits() {
  Cli_ped05906::Finalization();
  Cli_ped05908::Finalization();
  Cli_ped05911::Finalization();
  Cli_ped05910::Finalization();
  unit::SetScreenOpeners({});
}

}  // namespace screen_testing
