/*
 * Makes a speed button flat once, when it is constructed.
 */
#include "TButtonFlat.h"

namespace frm {

TButtonFlat::TButtonFlat(vcl::TComponent* owner) : vcl::TSpeedButton(owner) { SetFlat(true); }

}  // namespace frm
