#pragma once
// The composition item grid's change packet applied to FORMPRECOPCIO: its inserts, updates and
// deletes in their order, each checked against what is stored and against the composition
// screen's item rules, then, as the packet left the compositions, the total of discount
// percentages of every product it wrote a discount item to and every formula it wrote.

#include <optional>
#include <string>

#include "contracts/ResultCodes.h"
#include "platform/DataPacket.h"

namespace soci {
class session;
}

namespace appserver {

// Why a change was refused: the message names its item; the code is the envelope's.
struct ItemChangeRefusal {
  std::string message;
  int code = contracts::kResultRefused;
};

class ItemChanges {
 public:
  // Positions of the record's fields in the packet; NMITFORPRECO and IDITFORPRECO come from the
  // catalogue and are ignored when sent.
  struct Columns {
    int filial = -1, produto = -1, item = -1, percent = -1, formula = -1, seq = -1, fator = -1;
  };

  // `delta` must outlive this.
  explicit ItemChanges(const vcl::TDataPacket& delta);

  // The first field the packet needs and lacks.
  std::optional<std::string> MissingField() const;

  // Applies every change in the caller's write transaction; the refusal of the first change
  // refused, after which the caller rolls the transaction back.
  std::optional<ItemChangeRefusal> Apply(soci::session& sql) const;

 private:
  const vcl::TDataPacket& delta_;
  Columns columns_;
};

}  // namespace appserver
