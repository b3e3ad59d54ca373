#pragma once
// The suite's flat tool-bar button: a speed button drawn flat, never taking the focus.

#include "platform/Buttons.h"

namespace frm {

class TButtonFlat : public vcl::TSpeedButton {
 public:
  explicit TButtonFlat(vcl::TComponent* owner);
};

}  // namespace frm
