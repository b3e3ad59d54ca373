// The formula editor opened from the real composition screen, both linked on purpose; the
// composition screen's other openers open nothing.

#include "composition/Cli_ped05906.h"
#include "formula/Cli_ped05909.h"
#include "tests/composition/FakeOpeners.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

void InitializeUnits() {
  unit::Openers openers = FakeOpeners();
  openers.CriaCalcPreco = Cli_ped05909::CriaCalcPreco;
  unit::SetScreenOpeners(std::move(openers));
  Cli_ped05909::Initialization();
  Cli_ped05906::Initialization();
}

void FinalizeUnits() {
  Cli_ped05906::Finalization();
  Cli_ped05909::Finalization();
  unit::SetScreenOpeners({});
}

}  // namespace screen_testing
