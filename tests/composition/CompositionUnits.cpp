// The composition screen alone: its unit, and openers that open nothing.

#include "composition/Cli_ped05906.h"
#include "tests/composition/FakeOpeners.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

void InitializeUnits() {
  unit::SetScreenOpeners(FakeOpeners());
  Cli_ped05906::Initialization();
}

void FinalizeUnits() {
  Cli_ped05906::Finalization();
  unit::SetScreenOpeners({});
}

}  // namespace screen_testing
