// The registration screen opened from the real composition screen, both linked on purpose; the
// composition screen's other openers open nothing.

#include "composition/Cli_ped05906.h"
#include "registration/Cli_ped05907.h"
#include "tests/composition/FakeOpeners.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

void InitializeUnits() {
  unit::Openers openers = FakeOpeners();
  openers.criaCadAutomatico = Cli_ped05907::criaCadAutomatico;
  unit::SetScreenOpeners(std::move(openers));
  Cli_ped05907::Initialization();
  Cli_ped05906::Initialization();
}

void FinalizeUnits() {
  Cli_ped05906::Finalization();
  Cli_ped05907::Finalization();
  unit::SetScreenOpeners({});
}

}  // namespace screen_testing
