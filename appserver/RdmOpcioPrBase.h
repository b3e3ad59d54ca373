#pragma once
// The remote data module "PED05906.rdmOpcioPrBase": products, composition items, sequences,
// automatic registration, the formula editor and the price calculation. One file per subject:
// RdmOpcioPrBase.cpp (dispatch), _products, _items, _registration, _formula, _calc, _journal, _simul
// (the simulation of a run, an addition); the work behind SetItens, CadastroAutomatico, GetWhile
// and the simulation has a room of its own (ItemChanges.h, AutomaticRegistration.h, PriceRun.h,
// PriceSimulation.h).

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/RemoteDataModule.h"
#include "contracts/ServerMethods.h"
#include "platform/DataPacket.h"

namespace soci {
class session;
}

namespace appserver {

class MarkedProducts;
class PreparedPacketQuery;
class SimulationStore;
struct RegistrationRequest;
enum class CostKind;

inline constexpr const char* kRdmOpcioPrBase = contracts::rdmOpcioPrBase::kServerName;

class RdmOpcioPrBase : public RemoteDataModule {
 public:
  RdmOpcioPrBase(std::unique_ptr<soci::session> sql, std::string operator_code);
  // Defined out of line because the unique_ptr members point to types that are only
  // forward-declared here; their deleters need the complete types.
  ~RdmOpcioPrBase() override;

  vcl::Variant GetProduto(const std::string& branch, int levels);
  // list is a non-const reference, so the caller must pass a named string and expect it may be
  // changed, as with GetLoop and GetWhile.
  vcl::Variant GetListaProd(const std::string& branch, int levels, std::string& list);
  vcl::Variant GetCustExped(const std::string& branch);
  vcl::Variant CapturaCodigo(const std::string& name);
  vcl::Variant GetItens(const std::string& branch, const std::string& product,
                        const std::string& factor);
  vcl::Variant GetPesqItens(const std::string& text);
  vcl::Variant GetItensAux(const std::string& branch, const std::string& product,
                           const std::string& code, const std::string& factor);
  vcl::Variant GetItensNc(const std::string& code);
  vcl::Variant GetTipoItem(const std::string& code);
  vcl::Variant GetTotal(const std::string& branch, const std::string& product);
  std::string PrxFormOpcio();
  vcl::Variant SetItens(const vcl::Variant& delta);

  // Automatic registration.
  vcl::Variant GetComp();
  vcl::Variant GetVdComp(const std::string& code);
  vcl::Variant GetPesqForm(const std::string& branch);
  vcl::Variant CadastroAutomatico(const RegistrationRequest& request);

  // Formula editor. Product and factor come back without blanks around them.
  vcl::Variant GetItemFormPreco(const std::string& branch, std::string& product,
                                std::string& factor);
  vcl::Variant SetUpdFormPreco(const std::string& branch, const std::string& product,
                               const std::string& formula, std::string& factor);
  // What the editor's price preview evaluates for a product: its cost of every cost type, its
  // items with their percentages and the price bases. Reads only.
  vcl::Variant GetPrevisaoFormula(const std::string& branch, const std::string& product,
                                  std::string& factor);

  // Price calculation.
  // Remembers the cost type for the connection's next GetWhile.
  vcl::Variant GetProdutoCalc(const std::string& branch, const std::string& first,
                              const std::string& last, const std::string& level,
                              const std::string& cost_type, const std::string& all,
                              const std::string& factor);
  vcl::Variant GetPrecoProdCalc(const vcl::Variant& list);
  vcl::Variant GetPrecoBase();
  vcl::Variant GetLoop(std::string& list, const std::string& all);
  vcl::Variant GetWhile(vcl::TDateTime valid_from, std::string& list, const vcl::Variant& products,
                        const std::string& factor);

  // The journal of runs (appserver/PriceJournal.h, PriceUndo.h).
  vcl::Variant GetCalculos(int limit);
  vcl::Variant GetPrecosCalculo(int run);
  vcl::Variant GetHistoricoPreco(const std::string& branch, const std::string& product);
  vcl::Variant EstornaCalculo(int run);
  // The simulation of a run (an addition beside the run): GetWhile's arguments, nothing
  // stored. `token` empty starts a simulation of `products` (else continues that one, and the
  // list, date, bases and factor are the first call's); `most` in: the marked products to price
  // in this call (0: all that are left), out: how many are left. Payload [review rows, token].
  vcl::Variant SimulaCalculo(std::string& token, double& most, vcl::TDateTime valid_from,
                             std::string& list, const vcl::Variant& products,
                             const std::string& factor);
  // Stores the prices of a whole simulation of this connection, or refuses (conflict) naming the
  // products whose costs, formulas or items changed since. Payload as GetWhile's.
  vcl::Variant GravaSimulacao(const std::string& token);

 private:
  // GetWhile's checks of its list, date and cost type, in its order, shared with SimulaCalculo
  // (`method` names the call in argument errors): the list's marked products, read, or the
  // refusal's envelope.
  std::optional<vcl::Variant> read_run_list(const char* method, const vcl::Variant& products,
                                            vcl::TDateTime valid_from,
                                            std::optional<MarkedProducts>& marked, CostKind& cost);
  // Its checks of the price bases (every one when the list is empty) and the factor.
  std::optional<vcl::Variant> check_run_terms(const std::string& list, const std::string& factor,
                                              std::vector<std::string>& bases);

  // The statement is prepared on the first call of its key and kept for the connection; the
  // fields and the text are read only then.
  vcl::TDataPacket run_prepared(std::string_view key,
                                std::initializer_list<vcl::TFieldDefData> fields,
                                std::string_view text,
                                std::initializer_list<std::string_view> params) {
    return run_prepared(key, std::span(fields.begin(), fields.size()), text, params);
  }
  vcl::TDataPacket run_prepared(std::string_view key, std::span<const vcl::TFieldDefData> fields,
                                std::string_view text,
                                std::initializer_list<std::string_view> params);

  std::unique_ptr<soci::session> sql_;
  std::string operator_;
  // The cost type of the last GetProduto_Calc: "PC" of this connection's price runs.
  std::string cost_type_;
  // This connection's simulation of a run, between SimulaCalculo and GravaSimulacao.
  std::unique_ptr<SimulationStore> simulations_;
  // Declared after the session so that the statements are finalised before it closes.
  std::map<std::string, std::unique_ptr<PreparedPacketQuery>, std::less<>> prepared_;
};

}  // namespace appserver
