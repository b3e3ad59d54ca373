// The module linked whole: the package initialises its units and fills its openers itself.

#include "package/Pkg_ped05906.h"
#include "tests/composition/ScreenFixture.h"

namespace screen_testing {

void InitializeUnits() { Pkg_ped05906::Initialize(); }

void FinalizeUnits() { Pkg_ped05906::Finalize(); }

}  // namespace screen_testing
