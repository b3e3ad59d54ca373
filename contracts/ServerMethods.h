#pragma once
// The application server's remote data modules as the screens call them: names and argument order.

namespace contracts {

// "PED05906.rdmOpcioPrBase": every call of the pricing screens. s text, i integer, f double,
// t date, v variant, & by reference. Every result but prxFormOpcio's is the envelope that
// Consiste::CheckResultServ unwraps.
namespace rdmOpcioPrBase {
inline constexpr const char* kServerName = "PED05906.rdmOpcioPrBase";

inline constexpr const char* kGetProduto = "GetProduto";        // (branch s, levels i) -> products
inline constexpr const char* kGetListaProd = "GetListaProd";    // (branch s, levels i, list s&) -> products
inline constexpr const char* kGetCustExped = "GetCustExped";    // (branch s) -> CDTIPOCUSTO, NMTIPOCUSTO
inline constexpr const char* kCapturaCodigo = "CapturaCodigo";  // (cost-type name s) -> CDTIPOCUSTO
inline constexpr const char* kGetItens = "GetItens";            // (branch s, product s, factor s) -> items
inline constexpr const char* kGetPesqItens = "GetPesqItens";    // (text s) -> CDITFORPRECO, NMITFORPRECO
inline constexpr const char* kGetItensAux = "GetItensAux";      // (branch s, product s, code s, factor s) -> CDITFORPRECO
inline constexpr const char* kGetItensNc = "getItens_Nc";       // (code s) -> NMITFORPRECO
inline constexpr const char* kGetTipoItem = "GetTipoItem";      // (code s) -> IDITFORPRECO
inline constexpr const char* kGetTotal = "GetTotal";            // (branch s, product s) -> VRTOTAL
inline constexpr const char* kPrxFormOpcio = "prxFormOpcio";    // () -> next sequence text, or Null; no envelope
inline constexpr const char* kSetItens = "SetItens";            // (Delta of the items v) -> dropped

inline constexpr const char* kGetVdComp = "GetVdComp";                  // (s) -> cdsVdComp
inline constexpr const char* kGetComp = "GetComp";                      // () -> cdsComp
inline constexpr const char* kGetPesqForm = "GetPesqForm";              // (s) -> cdsPesqForm
inline constexpr const char* kCadastroAutomatico = "CadastroAutomatico";  // (s, s&, s&, s&, s, f, s&, s&, s)
inline constexpr const char* kGetPrecoProdCalc = "getPrecoProd_Calc";   // (Data v) -> cdsCompPrecProd
inline constexpr const char* kGetProdutoCalc = "GetProduto_Calc";       // (s, s, s, s, s, s&, s&, s, s&)
inline constexpr const char* kGetPrecoBase = "getPrecoBase";            // () -> cdsPesqPrcBase
inline constexpr const char* kGetLoop = "GetLoop";                      // (s&, s&) -> cdsLoopPrecoBase
inline constexpr const char* kGetWhile = "GetWhile";                    // (s&, f&, t, s, s&, v, s, s&) -> array
inline constexpr const char* kGetItemFormPreco = "GetItemFormPreco";    // (s, s&, s&) or (s, s, s&)
inline constexpr const char* kSetUpdFormPreco = "SetUpdFormPreco";      // (s, s, s, s&) -> dropped
}  // namespace rdmOpcioPrBase

// "cus.rdmCustProd": only handed to Lib00500::ListaTipoCusto.
namespace rdmCustProd {
inline constexpr const char* kServerName = "cus.rdmCustProd";
}  // namespace rdmCustProd

}  // namespace contracts
