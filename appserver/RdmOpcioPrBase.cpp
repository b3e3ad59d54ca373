// The dispatch of "PED05906.rdmOpcioPrBase": every method of its list in contracts/ServerMethods.h
// with the arguments it reads. The methods themselves are in the files of their subjects.

#include "appserver/RdmOpcioPrBase.h"

#include <soci/soci.h>

#include "appserver/AutomaticRegistration.h"
#include "appserver/PacketQuery.h"
#include "appserver/PriceSimulation.h"

namespace appserver {

using vcl::TDataPacket;
using vcl::Variant;
using vcl::VariantArray;

namespace m = contracts::rdmOpcioPrBase;

// Both parameters are moved from, so code in the body or in a handler must use sql_ and operator_,
// not the parameters. The simulation store is created with the module, so each module object has
// one of its own.
RdmOpcioPrBase::RdmOpcioPrBase(std::unique_ptr<soci::session> sql, std::string operator_code)
    : RemoteDataModule(m::kServerName, m::kMethods),
      sql_(std::move(sql)),
      operator_(std::move(operator_code)),
      simulations_(std::make_unique<SimulationStore>()) {
  // Each handler picks its arguments out of the array by position and calls the method of the same
  // name. Where a method also gives an argument back, the handler passes a local variable and then
  // writes it into the same slot. The handlers capture this and read the members when they are
  // called, so they are bound to this very object.
  Serve({
      {m::kGetProduto,
       [this](VariantArray& a) { return GetProduto(ArgText(a, 0), ArgInt(a, 1)); }},
      {m::kGetListaProd,
       [this](VariantArray& a) {
         std::string list = ArgText(a, 2);
         // The result is held in a variable instead of being returned at once, because slot 2 can
         // be written only after the call has had its chance to change the list. The other
         // handlers with arguments to give back keep the same order.
         Variant result = GetListaProd(ArgText(a, 0), ArgInt(a, 1), list);
         a[2] = list;
         return result;
       }},
      {m::kGetCustExped, [this](VariantArray& a) { return GetCustExped(ArgText(a, 0)); }},
      {m::kCapturaCodigo, [this](VariantArray& a) { return CapturaCodigo(ArgText(a, 0)); }},
      {m::kGetItens,
       [this](VariantArray& a) { return GetItens(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2)); }},
      {m::kGetPesqItens, [this](VariantArray& a) { return GetPesqItens(ArgText(a, 0)); }},
      {m::kGetItensAux,
       [this](VariantArray& a) {
         return GetItensAux(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 3));
       }},
      {m::kGetItensNc, [this](VariantArray& a) { return GetItensNc(ArgText(a, 0)); }},
      {m::kGetTipoItem, [this](VariantArray& a) { return GetTipoItem(ArgText(a, 0)); }},
      {m::kGetTotal, [this](VariantArray& a) { return GetTotal(ArgText(a, 0), ArgText(a, 1)); }},
      {m::kPrxFormOpcio, [this](VariantArray&) { return Variant(PrxFormOpcio()); }},
      {m::kSetItens, [this](VariantArray& a) { return SetItens(a[0]); }},

      {m::kGetComp, [this](VariantArray&) { return GetComp(); }},
      {m::kGetVdComp, [this](VariantArray& a) { return GetVdComp(ArgText(a, 0)); }},
      {m::kGetPesqForm, [this](VariantArray& a) { return GetPesqForm(ArgText(a, 0)); }},
      {m::kCadastroAutomatico,
       [this](VariantArray& a) {
         // Arguments 0 to 8 fill the request in order, and only 5 is read as a number. The
         // operator comes from the one the module was built with, so nothing in the argument array
         // can choose in whose name the registration runs.
         return CadastroAutomatico({.branch = ArgText(a, 0),
                                    .levels = ArgText(a, 1),
                                    .first = ArgText(a, 2),
                                    .last = ArgText(a, 3),
                                    .item = ArgText(a, 4),
                                    .percent = ArgDouble(a, 5),
                                    .formula_product = ArgText(a, 6),
                                    .factor = ArgText(a, 7),
                                    .formula_factor = ArgText(a, 8),
                                    .operator_code = operator_});
       }},

      {m::kGetItemFormPreco,
       [this](VariantArray& a) {
         // Two arguments travel both ways here, slots 1 and 2; slot 0 is only read.
         std::string product = ArgText(a, 1), factor = ArgText(a, 2);
         Variant result = GetItemFormPreco(ArgText(a, 0), product, factor);
         a[1] = product;
         a[2] = factor;
         return result;
       }},
      {m::kSetUpdFormPreco,
       [this](VariantArray& a) {
         // Only slot 3 goes back to the caller; the first three are input.
         std::string factor = ArgText(a, 3);
         Variant result = SetUpdFormPreco(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), factor);
         a[3] = factor;
         return result;
       }},
      {m::kGetPrevisaoFormula,
       [this](VariantArray& a) {
         std::string factor = ArgText(a, 2);
         Variant result = GetPrevisaoFormula(ArgText(a, 0), ArgText(a, 1), factor);
         a[2] = factor;
         return result;
       }},

      {m::kGetProdutoCalc,
       [this](VariantArray& a) {
         // Arguments 4 ("T") and 8 (empty) carry nothing the selection needs; the cost type (6)
         // does not change the list, which shows both costs, but prices the next run.
         return GetProdutoCalc(ArgText(a, 0), ArgText(a, 1), ArgText(a, 2), ArgText(a, 4),
                               ArgText(a, 5), ArgText(a, 6), ArgText(a, 8));
       }},
      {m::kGetPrecoProdCalc,
       [this](VariantArray& a) {
         // The call gets the array's own element, not a copy, so the slot may be emptied only once
         // the call has returned.
         Variant result = GetPrecoProdCalc(a[0]);
         a[0] = Variant(vcl::Null);  // passed by value: not echoed (see GetWhile)
         return result;
       }},
      {m::kGetPrecoBase, [this](VariantArray&) { return GetPrecoBase(); }},
      {m::kGetLoop,
       [this](VariantArray& a) {
         // The argument given back is the first one here, so the list returns in slot 0 and slot 1
         // stays as it came.
         std::string list = ArgText(a, 0);
         Variant result = GetLoop(list, ArgText(a, 1));
         a[0] = list;
         return result;
       }},
      {m::kGetWhile,
       [this](VariantArray& a) {
         // Argument 4 (the client's operator) is not trusted: prices carry the logged-in
         // operator.
         std::string list = ArgText(a, 4);
         // Slots 0, 1, 3 and 6 are not read. Slot 5 is handed over as the variant itself, without
         // a conversion to text.
         Variant result = GetWhile(ArgDate(a, 2), list, a[5], ArgText(a, 7));
         a[4] = list;
         // The list goes by value: echoing it in the reply would send the whole list back and
         // hold it twice in memory meanwhile.
         a[5] = Variant(vcl::Null);
         return result;
       }},

      {m::kGetCalculos, [this](VariantArray& a) { return GetCalculos(ArgInt(a, 0)); }},
      {m::kGetPrecosCalculo, [this](VariantArray& a) { return GetPrecosCalculo(ArgInt(a, 0)); }},
      {m::kGetHistoricoPreco,
       [this](VariantArray& a) { return GetHistoricoPreco(ArgText(a, 0), ArgText(a, 1)); }},
      {m::kEstornaCalculo, [this](VariantArray& a) { return EstornaCalculo(ArgInt(a, 0)); }},
      {m::kSimulaCalculo,
       [this](VariantArray& a) {
         std::string token = ArgText(a, 0), list = ArgText(a, 4);
         double most = ArgDouble(a, 1);
         // Slots 2, 4, 5 and 7 are read just as for GetWhile, so a change to the positions there
         // has to be made here too. Slots 0 and 1 are this method's own, and both go back to the
         // caller with the list.
         Variant result = SimulaCalculo(token, most, ArgDate(a, 2), list, a[5], ArgText(a, 7));
         a[0] = token;
         a[1] = most;
         a[4] = list;
         a[5] = Variant(vcl::Null);  // by value, as GetWhile's
         return result;
       }},
      {m::kGravaSimulacao, [this](VariantArray& a) { return GravaSimulacao(ArgText(a, 0)); }},
  });
}

// Defined where the includes above give the full types that the unique_ptr members need in order
// to delete what they own.
RdmOpcioPrBase::~RdmOpcioPrBase() = default;

// Builds the query of a key on its first use and runs that same object on every later call. The
// fields, the text and the number of parameters count only the first time, so a key must always
// come with the same three: if it was first used with two parameters, a later call with three and
// another text would still run the first text, prepared for two.
TDataPacket RdmOpcioPrBase::run_prepared(std::string_view key,
                                         std::span<const vcl::TFieldDefData> fields,
                                         std::string_view text,
                                         std::initializer_list<std::string_view> params) {
  auto found = prepared_.find(key);
  if (found == prepared_.end()) {
    // The key, fields and text are copied, since the caller's views need not last beyond this call
    // while the entry stays. The query is built before emplace is entered, so if building it
    // throws, no entry is left behind and the next call with the key tries again.
    found = prepared_
                .emplace(std::string(key),
                         std::make_unique<PreparedPacketQuery>(
                             *sql_, std::vector<vcl::TFieldDefData>(fields.begin(), fields.end()),
                             std::string(text), params.size()))
                .first;
  }
  // The span only points into the caller's list, which lives until the calling expression ends,
  // long enough for this run.
  return found->second->Run(std::span(params.begin(), params.size()));
}

}  // namespace appserver
