#pragma once
// Column names of the packets and tables the pricing screens read and write.

namespace contracts::fields {

// The composition item record (packets of GetItens, SetItens and the formula editor).
inline constexpr const char* CDFILIAL = "CDFILIAL";
inline constexpr const char* CDPRODUTO = "CDPRODUTO";
inline constexpr const char* CDITFORPRECO = "CDITFORPRECO";
inline constexpr const char* VRPEFORMPREC = "VRPEFORMPREC";
inline constexpr const char* NMITFORPRECO = "NMITFORPRECO";
inline constexpr const char* IDITFORPRECO = "IDITFORPRECO";
inline constexpr const char* DSFORMCALCPRECO = "DSFORMCALCPRECO";
inline constexpr const char* NRSEQFORMPRECOPCIO = "NRSEQFORMPRECOPCIO";
inline constexpr const char* CDFATPRECO = "CDFATPRECO";
// The item's abbreviation: the token that stands for it in a formula.
inline constexpr const char* SGITFORPRECO = "SGITFORPRECO";

// Products, cost types, totals.
inline constexpr const char* CDARVPROD = "CDARVPROD";
inline constexpr const char* NMPRODUTO = "NMPRODUTO";
inline constexpr const char* CDNVPRODUTO = "CDNVPRODUTO";
inline constexpr const char* CDTIPOCUSTO = "CDTIPOCUSTO";
inline constexpr const char* NMTIPOCUSTO = "NMTIPOCUSTO";
inline constexpr const char* VRTOTAL = "VRTOTAL";

// Direct look-ups: FILIAL and FATORPRECO.
inline constexpr const char* NMFILIAL = "NMFILIAL";
inline constexpr const char* SGFATPRECO = "SGFATPRECO";
inline constexpr const char* NMFATPRECO = "NMFATPRECO";

// The price calculation's lists, price bases and failed products.
inline constexpr const char* IDMARCADO = "IDMARCADO";
inline constexpr const char* VRCUSTOATUAL = "VRCUSTOATUAL";
inline constexpr const char* VRCUSTOMEDIO = "VRCUSTOMEDIO";
inline constexpr const char* VRCUSTANTPROD = "VRCUSTANTPROD";
inline constexpr const char* VRPERDIFCUSTPR = "VRPERDIFCUSTPR";
inline constexpr const char* VRDIFCUSTPROD = "VRDIFCUSTPROD";
inline constexpr const char* VRITEPREBASE = "VRITEPREBASE";
inline constexpr const char* CDPRECOBASE = "CDPRECOBASE";
inline constexpr const char* DSPRECOBASE = "DSPRECOBASE";
inline constexpr const char* IDERRO = "IDERRO";

// The review rows of a simulated or stored run (with CDPRODUTO, CDARVPROD, NMPRODUTO,
// CDPRECOBASE and IDERRO): the price in force, the new one, the change and the change in per cent.
inline constexpr const char* VRPRECOATUAL = "VRPRECOATUAL";
inline constexpr const char* VRPRECONOVO = "VRPRECONOVO";
inline constexpr const char* VRVARIACAO = "VRVARIACAO";
inline constexpr const char* VRPERVARIACAO = "VRPERVARIACAO";

// The journal of runs (GetCalculos, GetHistoricoPreco).
inline constexpr const char* NRCALCPRECO = "NRCALCPRECO";
inline constexpr const char* IDCALCPRECO = "IDCALCPRECO";
inline constexpr const char* DTINICALC = "DTINICALC";
inline constexpr const char* DTFIMCALC = "DTFIMCALC";
inline constexpr const char* CDOPERADOR = "CDOPERADOR";
inline constexpr const char* DSLISTAPRECOBASE = "DSLISTAPRECOBASE";
inline constexpr const char* DTVALIPREBASE = "DTVALIPREBASE";
inline constexpr const char* QTPRODMARC = "QTPRODMARC";
inline constexpr const char* QTPRECOGRAV = "QTPRECOGRAV";
inline constexpr const char* QTPRODFALHA = "QTPRODFALHA";
inline constexpr const char* NRCALCESTORNADO = "NRCALCESTORNADO";
inline constexpr const char* NRCALCESTORNO = "NRCALCESTORNO";
inline constexpr const char* DSCALCPRECO = "DSCALCPRECO";
inline constexpr const char* VRPRECOANT = "VRPRECOANT";
inline constexpr const char* VRCUSTO = "VRCUSTO";
// The entry kinds of IDCALCPRECO: a price run, an automatic registration, an undo.
inline constexpr const char* kCalculoPreco = "C";
inline constexpr const char* kCadastroAutomatico = "A";
inline constexpr const char* kEstorno = "E";

}  // namespace contracts::fields
