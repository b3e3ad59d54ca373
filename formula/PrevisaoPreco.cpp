#include "formula/PrevisaoPreco.h"

#include <charconv>
#include <limits>

#include "contracts/PacketFields.h"
#include "platform/DataPacket.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/TextFold.h"

namespace Cli_ped05909 {

namespace f = contracts::fields;

namespace {

// The packet's column of that field, or the data set's error naming it.
std::size_t coluna(const vcl::TDataPacket& packet, const char* campo) {
  const int at = packet.FieldIndex(campo);
  if (at < 0) throw vcl::EDatabaseError(std::string("Campo '") + campo + "' não encontrado.");
  return static_cast<std::size_t>(at);
}

}  // namespace

void AcrescentaPreco(std::string& texto, double preco) {
  // A price to the cent is the double nearest to its cents: written with two decimals it shows
  // them, as the 15 significant digits FormatFloat reads do.
  char numero[32];
  const auto fim = std::to_chars(numero, numero + sizeof(numero), preco, std::chars_format::fixed, 2).ptr;
  for (char* c = numero; c != fim; ++c) {
    if (*c == '.') *c = vcl::FormatSettings().DecimalSeparator;
  }
  texto.append(numero, fim);
}

void PrevisaoPreco::Carrega(const vcl::Variant& payload, const std::string& tipo_custo) {
  const vcl::TDataPacket custos = vcl::PacketFromVariant(payload[0]);
  const vcl::TDataPacket itens = vcl::PacketFromVariant(payload[1]);
  const vcl::TDataPacket bases = vcl::PacketFromVariant(payload[2]);

  tipo_custo_ = vcl::Trim(tipo_custo);
  tipo_com_custo_ = false;
  nome_custo_.clear();
  custo_.reset();
  const std::size_t tipo_at = coluna(custos, f::CDTIPOCUSTO);
  const std::size_t nome_at = coluna(custos, f::NMTIPOCUSTO);
  const std::size_t custo_at = coluna(custos, f::VRCUSTO);
  for (const vcl::PacketRow& r : custos.Rows) {
    if (vcl::VarToStr(r[tipo_at]) != tipo_custo_) continue;
    tipo_com_custo_ = true;
    nome_custo_ = vcl::VarToStr(r[nome_at]);
    if (!r[custo_at].IsNull()) custo_ = r[custo_at].AsDouble();
    break;
  }

  itens_.clear();
  slots_ = pricing::ItemSlots();
  const std::size_t sigla_at = coluna(itens, f::SGITFORPRECO);
  const std::size_t percentual_at = coluna(itens, f::VRPEFORMPREC);
  for (const vcl::PacketRow& r : itens.Rows) {
    itens_.emplace_back(slots_.Add(vcl::VarToStr(r[sigla_at])), r[percentual_at].AsDouble());
  }
  valores_.assign(static_cast<std::size_t>(slots_.Count()), std::numeric_limits<double>::quiet_NaN());

  bases_.clear();
  const std::size_t codigo_at = coluna(bases, f::CDPRECOBASE);
  const std::size_t descricao_at = coluna(bases, f::DSPRECOBASE);
  for (const vcl::PacketRow& r : bases.Rows) {
    bases_.push_back({vcl::VarToStr(r[codigo_at]), vcl::VarToStr(r[descricao_at])});
  }
  carregada_ = true;
}

PrevisaoPreco::Previsao PrevisaoPreco::Para(std::string_view texto) {
  if (!carregada_) return {Estado::Indisponivel, {}};
  if (!tipo_com_custo_) return {Estado::TipoSemCusto, {}};
  // Only what Confirm would store is priced: anything else is not a formula yet. Over the
  // characters the editor writes, Confirm's checks accept exactly the texts the run's parser
  // reads against the product's items that name "PC" and every item (tests/pricing's agreement),
  // and the parser is the cheaper of the two on every key.
  if (!formula_.Compile(texto, &slots_) || texto.find("PC") == std::string_view::npos ||
      static_cast<int>(formula_.UsedSlots().size()) < slots_.Count()) {
    return {Estado::Incompleta, {}};
  }
  return {Estado::Calculada, pricing::PriceProduct(custo_, &formula_, itens_, valores_)};
}

}  // namespace Cli_ped05909
