#pragma once
// Checks of a typed structured code against its picture (the product-code mask of the session).

#include <string>

#include "platform/TDataSource.h"

namespace Tabvalid {

// Options of ValidEx, as a set.
inline constexpr int kAnyLevel = 1;  // a code of any complete level passes
inline constexpr int kLastLevel = 2;  // only a code of the last level passes

// Checks `code` (the text of the field, stored or shown form) against picture `picture_kind`
// (Morvala::DBPictObj): it must hold only the characters the mask's slots take and fill whole
// levels (with kLastLevel: every level). On success `code` becomes the stored form (no
// literals). Empty text: with required true the error "Código deve ser informado.", else it
// passes. Failures go through Consiste::MensErro (shown, then vcl::EAbort):
// "Código inválido." for a character a slot refuses, "Código incompleto." for a partial level,
// "Código deve ser do último nível." when kLastLevel asks for more levels. `source` (the
// screen's look-up of the code) and `extra` are not read.
void ValidEx(vcl::TDataSource& source, int picture_kind, std::string& code, int options,
             const std::string& extra, bool required);

}  // namespace Tabvalid
