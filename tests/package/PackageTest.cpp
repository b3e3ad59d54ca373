// The module as the shell loads it: dlopen, the exported entry points, hidden internals.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "package/Pkg_ped05906.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"

namespace {

class LoadedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(PED_PKG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  template <class Fn>
  Fn Symbol(const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

TEST_F(LoadedModule, EntryPointsResolveByTheirDocumentedNames) {
  auto initialize = Symbol<Pkg_ped05906::InitializeFn>(Pkg_ped05906::kInitializeSymbol);
  auto finalize = Symbol<Pkg_ped05906::FinalizeFn>(Pkg_ped05906::kFinalizeSymbol);
  auto ini_proc = Symbol<Pkg_ped05906::IniProcFn>(Pkg_ped05906::kIniProcSymbol);
  ASSERT_NE(initialize, nullptr);
  ASSERT_NE(finalize, nullptr);
  ASSERT_NE(ini_proc, nullptr);

  initialize();
  // A launch argument that is neither Null nor an array fails before any window, and the
  // shell catches the platform's exception type across the library boundary.
  const vcl::Variant text("0000000001");
  EXPECT_THROW(ini_proc(&text), vcl::EConvertError);
  const vcl::Variant empty_array = vcl::VarArrayOf({});
  EXPECT_THROW(ini_proc(&empty_array), vcl::EConvertError);
  EXPECT_TRUE(vcl::Application().Forms().empty());
  finalize();
}

TEST_F(LoadedModule, CreationFunctionsAreExportedAndInternalsHidden) {
  // C++ names of the creation functions and of IniProc (mangled, as a linker sees them).
  for (const char* name : {"_ZN12Pkg_ped059067IniProcERKN3vcl7VariantE",
                           "_ZN12Cli_ped0590617CriaCompPrecoProdERKN3vcl7VariantE",
                           "_ZN12Cli_ped0590717criaCadAutomaticoEv",
                           "_ZN12Cli_ped0590816CriaCalcPrecProdERKNSt7__cxx1112basic_stringIcSt11char_"
                           "traitsIcESaIcEEES7_RKN3vcl7VariantE",
                           "_ZN12Cli_ped0590913CriaCalcPrecoERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                           "_ZN12Cli_ped059109CriaErrosERKN3vcl7VariantE",
                           "_ZN12Cli_ped0591119CriaSimulaCalcPrecoERKN4unit13RevisaoPrecosE",
                           "_ZN12Cli_ped0591213CriaHistPrecoERKN4unit14HistoricoPrecoE",
                           "_ZN12Cli_ped0591318CriaCalcRealizadosEv",
                           "_ZN12Cli_ped0590616frmCompPrecoProdE"}) {
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  }
  // The factor rule, the composition's accessor and the table of openers are the module's own
  // business.
  for (const char* name : {"_ZN12Cli_ped059069FatAjuste5CheckEb", "_ZN12Cli_ped0590614Initializationev",
                           "_ZN12Cli_ped0590615ReadCompositionEv", "_ZN4unit6detail7openersEv"}) {
    EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
  }
}

}  // namespace
