#pragma once
// Checks and small helpers every screen uses: blank text, the error box that ends a command,
// the server result check, enabling a container's controls, code widths, grid columns and cells.

#include <string>

#include "platform/Graphics.h"
#include "platform/Variant.h"

namespace vcl {
class TWinControl;
class TDBGrid;
}  // namespace vcl

namespace Consiste {

// True when the text is empty or holds only blanks (spaces, tabs and other control characters).
bool EmptyString(const std::string& text);

// The flag of MensErro: only `true` compiles, so that every call is known never to return.
// The box alone, without the abort, is MostraErro.
class TAbortFlag {
 public:
  // Implicit, so that the call reads MensErro(text, true); consteval, so that a false or
  // run-time flag is refused where it is written.
  consteval TAbortFlag(bool abort) {
    if (!abort) throw "MensErro(text, false) returns: call MostraErro(text)";
  }
};

// Shows the text as an error box (mtError, OK), then throws vcl::EAbort: the running command
// ends silently (a post is refused). Called as MensErro(text, true).
[[noreturn]] void MensErro(const std::string& text, TAbortFlag abort);

// Shows the text as an error box (mtError, OK) and returns.
void MostraErro(const std::string& text);

// The server's result envelope: an array [code, payload]. Code 0 returns the payload; any other
// code raises vcl::EServerError with the server's message (the payload, as text) and that code
// (EServerError::Code, so that a caller can tell a conflict from a refusal); anything else
// raises vcl::EServerError "Resposta inválida do servidor de aplicação.". With raise false a
// failure is shown as an error box and ends the command with vcl::EAbort: a failure never comes
// back as a payload. help_context is given to the error box.
vcl::Variant CheckResultServ(const vcl::Variant& result, bool raise, int help_context);

// Enables or disables every control inside the container, at any depth; the container itself
// keeps its state (so a panel stays enterable while its fields are locked).
void SetChildEnabled(vcl::TWinControl& container, bool enabled);

// A code at `width` characters: blanks around it are dropped; all digits: leading zeros; any
// other text: trailing blanks. Empty or blank text gives "". Text already `width` long or longer
// is returned trimmed but not cut.
std::string Ajusta(const std::string& code, int width);

// The text repeated `count` times ("" for count <= 0).
std::string Replicate(const std::string& text, int count);

// The index of the grid column bound to the field (name compared ignoring case), or -1.
int IndiceCol(const vcl::TDBGrid& grid, const std::string& field_name);

// Draws the bitmap centred in the cell rectangle, skipping pixels of the transparent colour.
void InsereImagem(vcl::TCanvas& canvas, const vcl::TRect& rect, const vcl::TBitmap& bitmap,
                  vcl::TColor transparent);

}  // namespace Consiste
