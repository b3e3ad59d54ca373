// The runs list opened from the real composition screen and the real price calculation, opening
// the real review of a run's prices, with the real price history beside; the other openers open
// nothing.

#include "calculation/Cli_ped05908.h"
#include "composition/Cli_ped05906.h"
#include "price_history/Cli_ped05912.h"
#include "price_runs/Cli_ped05913.h"
#include "simulation/Cli_ped05911.h"
#include "tests/composition/FakeOpeners.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

void InitializeUnits() {
  unit::Openers openers = FakeOpeners();
  openers.CriaCalcPrecProd = Cli_ped05908::CriaCalcPrecProd;
  openers.CriaSimulaCalcPreco = Cli_ped05911::CriaSimulaCalcPreco;
  openers.CriaHistPreco = Cli_ped05912::CriaHistPreco;
  openers.CriaCalcRealizados = Cli_ped05913::CriaCalcRealizados;
  unit::SetScreenOpeners(std::move(openers));
  Cli_ped05911::Initialization();
  Cli_ped05912::Initialization();
  Cli_ped05913::Initialization();
  Cli_ped05908::Initialization();
  Cli_ped05906::Initialization();
}

void FinalizeUnits() {
  Cli_ped05906::Finalization();
  Cli_ped05908::Finalization();
  Cli_ped05913::Finalization();
  Cli_ped05912::Finalization();
  Cli_ped05911::Finalization();
  unit::SetScreenOpeners({});
}

}  // namespace screen_testing
