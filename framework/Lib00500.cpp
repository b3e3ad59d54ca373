#include "Lib00500.h"

#include <algorithm>

#include "Consiste.h"
#include "TNetConnection.h"
#include "platform/DataPacket.h"
#include "platform/Exceptions.h"

namespace Lib00500 {

namespace {

struct CostType {
  int number = 0;
  std::string code;
  std::string name;
};

std::vector<CostType>& loaded() {
  static std::vector<CostType> list;  // the list last loaded, for NumeroTipoCusto
  return list;
}

int column(const vcl::TDataPacket& packet, const char* name) {
  const int index = packet.FieldIndex(name);
  if (index < 0) {
    throw vcl::EServerError(std::string("Resposta inválida do servidor de aplicação: campo ") + name + " ausente.");
  }
  return index;
}

}  // namespace

std::vector<std::string> ListaTipoCusto(frm::TNetConnection& connection, void* /*data_module*/) {
  const vcl::Variant payload =
      Consiste::CheckResultServ(connection.OpenAppServer().Call("GetTiposCusto"), true, 0);
  const vcl::TDataPacket packet = vcl::PacketFromVariant(payload);
  const int nr = column(packet, "NRTIPOCUSTO");
  const int cd = column(packet, "CDTIPOCUSTO");
  const int nm = column(packet, "NMTIPOCUSTO");
  std::vector<CostType> list;
  list.reserve(packet.Rows.size());
  for (const auto& row : packet.Rows) {
    const auto at = [&row](int i) -> const vcl::Variant& { return row.at(static_cast<std::size_t>(i)); };
    list.push_back({static_cast<int>(at(nr).AsInteger()), vcl::VarToStr(at(cd)), vcl::VarToStr(at(nm))});
  }
  std::stable_sort(list.begin(), list.end(), [](const CostType& a, const CostType& b) { return a.number < b.number; });
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& c : list) names.push_back(c.name);
  loaded() = std::move(list);
  return names;
}

int NumeroTipoCusto(int index) {
  const auto& list = loaded();
  if (index < 0 || index >= static_cast<int>(list.size())) return -1;
  return list[static_cast<std::size_t>(index)].number;
}

std::string CodigoTipoCusto(int index) {
  const auto& list = loaded();
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  return list[static_cast<std::size_t>(index)].code;
}

}  // namespace Lib00500
