#pragma once
// The shape every field check of the screens shares: the empty field, then the field's own test,
// with the focus left in the field whatever fails.

#include <functional>
#include <string>

namespace vcl {
class TWinControl;
}  // namespace vcl

namespace frm {

class TMessages;

// An empty (or blank) field is the error box of `messages`' `empty_key` when `required` and passes
// untouched otherwise; a filled one goes to `check`. Whatever fails (the box ends the command with
// vcl::EAbort) focuses the field before the error goes on; the empty field's box shows with the
// focus already there.
void CheckField(vcl::TWinControl& field, bool required, const TMessages& messages,
                const std::string& empty_key, const std::function<void()>& check);

}  // namespace frm
