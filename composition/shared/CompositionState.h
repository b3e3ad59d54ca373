#pragma once
// What the side screens may read of the composition screen and the one way back to it for what
// their server calls write: they see the composition unit through this alone, never through its
// screen, and so link none of it.

#include <functional>
#include <string>

#include "platform/Variant.h"

namespace Cli_ped05906 {

// The composition screen's state as it stands when read.
struct CompositionState {
  bool open = false;       // a composition window exists; without one only the factor is there
  std::string filial;      // the text of its branch box medCdFilial
  std::string tipo_custo;  // its cost-type code stCdTpCusto
  std::string fator;       // the unit's adjustment-factor code stCdFatPreco
};

// The state now: for what a side screen only reads.
CompositionState ReadComposition();

// Runs a server call that takes the composition screen's factor, or its cost type, by reference:
// `call` is given the state read now and passes its fields by reference; what the server wrote
// into the factor and the cost type lands in the composition unit when the call returns (not
// when it throws), before its result is checked, as though the call had been given the unit's
// own variables. The branch is not written back.
vcl::Variant CallWithComposition(const std::function<vcl::Variant(CompositionState&)>& call);

// The composition screen's reload and return after another screen changed data: its filter's
// exit handling, then back to the product that was current. Nothing without a window; its
// errors go on to the caller.
void ReloadComposition();

// What the composition unit answers for the functions above. The unit registers its own at
// initialisation and withdraws it at finalisation; with none registered there is no composition
// screen and no factor, and nothing is written back.
class CompositionAccess {
 public:
  virtual CompositionState Read() const = 0;
  virtual void WriteBack(const CompositionState& state) = 0;
  virtual void Reload() = 0;

 protected:
  ~CompositionAccess() = default;
};

// `access` is owned by the unit that registers it (nullptr withdraws it).
void RegisterCompositionAccess(CompositionAccess* access);

}  // namespace Cli_ped05906
