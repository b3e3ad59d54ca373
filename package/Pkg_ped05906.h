#pragma once
// The entry points of libPkg_ped05906.so: what the shell resolves after dlopen.
//
// Exported symbols (everything else in the library is hidden):
//
//   extern "C" names, for dlsym:
//     "Pkg_ped05906_Initialize"  void()                     unit initialisation, in the order
//                                                           Cli_ped05907, Cli_ped05910,
//                                                           Cli_ped05908, Cli_ped05909,
//                                                           Cli_ped05906; call once after dlopen
//     "Pkg_ped05906_Finalize"    void()                     unit finalisation in reverse order;
//                                                           call once before dlclose
//     "Pkg_ped05906_IniProc"     void(const vcl::Variant*)  IniProc; a null pointer counts as Null
//
//   C++ names (mangled), for code linked against the library:
//     Pkg_ped05906::IniProc(const vcl::Variant&)
//     Cli_ped05906::CriaCompPrecoProd(const vcl::Variant&)
//     Cli_ped05907::criaCadAutomatico()
//     Cli_ped05908::CriaCalcPrecProd(const std::string&, const std::string&, const vcl::Variant&)
//     Cli_ped05909::CriaCalcPreco(const std::string&)
//     Cli_ped05910::CriaErros(const vcl::Variant&)
//   (each declared in its unit's header), together with the screen classes and the unit
//   variables declared there. The screens open one another through the table of openers
//   (unit/Openers.h) that Initialize fills with these and Finalize empties.
//
// Errors: the entry points raise the exceptions of platform/Exceptions.h (vcl::Exception and its
// kinds) to their caller; the shell and the module share libped_platform.so, so the shell catches
// them by type. IniProc raises vcl::EConvertError, before any window exists, when the launch
// argument is neither Null nor an array. A failed connection to the application server while the
// composition screen is created reaches the caller too, with no window left behind.
//
// CMake target Pkg_ped05906 (file libPkg_ped05906.so in the build's package/ folder).
//
// Everything runs on the user-interface thread; the platform's Application() and backend must be
// set up by the shell before IniProc is called.

#include "platform/Variant.h"
#include "unit/Export.h"

extern "C" {
PED_PKG_EXPORT void Pkg_ped05906_Initialize();
PED_PKG_EXPORT void Pkg_ped05906_Finalize();
PED_PKG_EXPORT void Pkg_ped05906_IniProc(const vcl::Variant* launch);
}

namespace Pkg_ped05906 {

// The names to pass to dlsym and the types to cast their addresses to.
inline constexpr const char* kInitializeSymbol = "Pkg_ped05906_Initialize";
inline constexpr const char* kFinalizeSymbol = "Pkg_ped05906_Finalize";
inline constexpr const char* kIniProcSymbol = "Pkg_ped05906_IniProc";
using InitializeFn = void (*)();
using FinalizeFn = void (*)();
using IniProcFn = void (*)(const vcl::Variant*);

// Opens the composition screen: Null opens it with an empty product list; an array hands its
// element 0 (the product-list text) to CriaCompPrecoProd.
PED_PKG_EXPORT void IniProc(const vcl::Variant& launch);

// Unit initialisation and finalisation of the five screen units, in their order.
PED_PKG_EXPORT void Initialize();
PED_PKG_EXPORT void Finalize();

}  // namespace Pkg_ped05906
