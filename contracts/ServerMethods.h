#pragma once
// The application server's remote data modules as client and server both know them: one list
// per module of every method's wire name and arity. Header-only, std only.

#include <cstddef>
#include <string_view>

namespace contracts {

// A method as the wire spells it, with the number of arguments it takes.
struct ServerMethod {
  const char* name;
  std::size_t arity;
};

// The listed spelling of name: a name missing from the list does not compile, so a constant
// below cannot drift from the list the server serves.
template <std::size_t N>
consteval const char* Listed(const ServerMethod (&methods)[N], std::string_view name) {
  for (const ServerMethod& method : methods) {
    if (std::string_view(method.name) == name) return method.name;
  }
  throw "not a method of this remote data module";
}

// "PED05906.rdmOpcioPrBase": every call of the pricing screens. s text, i integer, f double,
// t date, v variant, & by reference. Every result but prxFormOpcio's is the envelope that
// Consiste::CheckResultServ unwraps.
namespace rdmOpcioPrBase {
inline constexpr const char* kServerName = "PED05906.rdmOpcioPrBase";

inline constexpr ServerMethod kMethods[] = {
    {"GetProduto", 2},          // (branch s, levels i) -> products
    {"GetListaProd", 3},        // (branch s, levels i, list s&) -> products
    {"GetCustExped", 1},        // (branch s) -> CDTIPOCUSTO, NMTIPOCUSTO
    {"CapturaCodigo", 1},       // (cost-type name s) -> CDTIPOCUSTO
    {"GetItens", 3},            // (branch s, product s, factor s) -> items
    {"GetPesqItens", 1},        // (text s) -> CDITFORPRECO, NMITFORPRECO
    {"GetItensAux", 4},         // (branch s, product s, code s, factor s) -> CDITFORPRECO
    {"getItens_Nc", 1},         // (code s) -> NMITFORPRECO
    {"GetTipoItem", 1},         // (code s) -> IDITFORPRECO
    {"GetTotal", 2},            // (branch s, product s) -> VRTOTAL
    {"prxFormOpcio", 0},        // () -> next sequence text, or Null; no envelope
    {"SetItens", 1},            // (Delta of the items v) -> dropped
    {"GetComp", 0},             // () -> cdsComp
    {"GetVdComp", 1},           // (s) -> cdsVdComp
    {"GetPesqForm", 1},         // (s) -> cdsPesqForm
    {"CadastroAutomatico", 9},  // (s, s&, s&, s&, s, f, s&, s&, s)
    {"GetItemFormPreco", 3},    // (s, s&, s&) or (s, s, s&)
    {"SetUpdFormPreco", 4},     // (s, s, s, s&) -> dropped
    {"GetPrevisaoFormula", 3},  // (branch s, product s, factor s&) -> [costs, items, bases]
    {"GetProduto_Calc", 9},     // (s, s, s, s, s, s&, s&, s, s&)
    {"getPrecoProd_Calc", 1},   // (Data v) -> cdsCompPrecProd
    {"getPrecoBase", 0},        // () -> cdsPesqPrcBase
    {"GetLoop", 2},             // (s&, s&) -> cdsLoopPrecoBase
    {"GetWhile", 8},            // (s&, f&, t, s, s&, v, s, s&) -> array
    // The journal of runs (additions beside the screens' calls).
    {"GetCalculos", 1},        // (limit i) -> the newest entries
    {"GetPrecosCalculo", 1},   // (run i) -> review rows
    {"GetHistoricoPreco", 2},  // (branch s, product s) -> [prices, costs, cost history]
    {"EstornaCalculo", 1},     // (run i) -> [undo number, prices put back]
    // The simulation of a run, an addition: GetWhile's arguments, argument 1 the token (empty:
    // a new simulation) and 2 the products to price in this call (0: all), written back with
    // the token and the products left; nothing stored.
    {"SimulaCalculo", 8},       // (s&, f&, t, s, s&, v, s, s&) -> [review rows, token]
    {"GravaSimulacao", 1},      // (token s) -> [prices stored, failed packet or Null]
};

inline constexpr const char* kGetProduto = Listed(kMethods, "GetProduto");
inline constexpr const char* kGetListaProd = Listed(kMethods, "GetListaProd");
inline constexpr const char* kGetCustExped = Listed(kMethods, "GetCustExped");
inline constexpr const char* kCapturaCodigo = Listed(kMethods, "CapturaCodigo");
inline constexpr const char* kGetItens = Listed(kMethods, "GetItens");
inline constexpr const char* kGetPesqItens = Listed(kMethods, "GetPesqItens");
inline constexpr const char* kGetItensAux = Listed(kMethods, "GetItensAux");
inline constexpr const char* kGetItensNc = Listed(kMethods, "getItens_Nc");
inline constexpr const char* kGetTipoItem = Listed(kMethods, "GetTipoItem");
inline constexpr const char* kGetTotal = Listed(kMethods, "GetTotal");
inline constexpr const char* kPrxFormOpcio = Listed(kMethods, "prxFormOpcio");
inline constexpr const char* kSetItens = Listed(kMethods, "SetItens");
inline constexpr const char* kGetComp = Listed(kMethods, "GetComp");
inline constexpr const char* kGetVdComp = Listed(kMethods, "GetVdComp");
inline constexpr const char* kGetPesqForm = Listed(kMethods, "GetPesqForm");
inline constexpr const char* kCadastroAutomatico = Listed(kMethods, "CadastroAutomatico");
inline constexpr const char* kGetItemFormPreco = Listed(kMethods, "GetItemFormPreco");
inline constexpr const char* kSetUpdFormPreco = Listed(kMethods, "SetUpdFormPreco");
inline constexpr const char* kGetPrevisaoFormula = Listed(kMethods, "GetPrevisaoFormula");
inline constexpr const char* kGetProdutoCalc = Listed(kMethods, "GetProduto_Calc");
inline constexpr const char* kGetPrecoProdCalc = Listed(kMethods, "getPrecoProd_Calc");
inline constexpr const char* kGetPrecoBase = Listed(kMethods, "getPrecoBase");
inline constexpr const char* kGetLoop = Listed(kMethods, "GetLoop");
inline constexpr const char* kGetWhile = Listed(kMethods, "GetWhile");
inline constexpr const char* kGetCalculos = Listed(kMethods, "GetCalculos");
inline constexpr const char* kGetPrecosCalculo = Listed(kMethods, "GetPrecosCalculo");
inline constexpr const char* kGetHistoricoPreco = Listed(kMethods, "GetHistoricoPreco");
inline constexpr const char* kEstornaCalculo = Listed(kMethods, "EstornaCalculo");
inline constexpr const char* kSimulaCalculo = Listed(kMethods, "SimulaCalculo");
inline constexpr const char* kGravaSimulacao = Listed(kMethods, "GravaSimulacao");
}  // namespace rdmOpcioPrBase

// "cus.rdmCustProd": the cost types, listed by Lib00500::ListaTipoCusto.
namespace rdmCustProd {
inline constexpr const char* kServerName = "cus.rdmCustProd";

inline constexpr ServerMethod kMethods[] = {
    {"GetTiposCusto", 0},  // () -> NRTIPOCUSTO, CDTIPOCUSTO, NMTIPOCUSTO
};

inline constexpr const char* kGetTiposCusto = Listed(kMethods, "GetTiposCusto");
}  // namespace rdmCustProd

}  // namespace contracts
