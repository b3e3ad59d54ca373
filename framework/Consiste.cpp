/*
 * Holds the helpers for blank text, error boxes, server replies and code widths that screens call
 * as free functions, with no state kept between calls. Failures leave as exceptions: MensErro
 * shows its box through MostraErro and then aborts, while CheckResultServ either throws the
 * server's error or shows it and aborts. Callers therefore continue only on success.
 */
#include "Consiste.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/DBGrids.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/TextFold.h"

namespace Consiste {

namespace {

const char* const kInvalidReply = "Resposta inválida do servidor de aplicação.";

// Takes an unsigned char because bytes of accented UTF-8 letters would be negative as signed chars
// and pass as blanks.
bool is_blank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

// Recurses into windowed children, since a nested panel's controls are not among the container's
// own children.
void set_children_enabled(vcl::TWinControl& container, bool enabled) {
  for (vcl::TControl* child : container.ChildControls()) {
    child->SetEnabled(enabled);
    if (auto* inner = dynamic_cast<vcl::TWinControl*>(child)) set_children_enabled(*inner, enabled);
  }
}

}  // namespace

bool EmptyString(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_blank(static_cast<unsigned char>(c)); });
}

void MensErro(const std::string& text, TAbortFlag /*abort*/) {
  MostraErro(text);
  vcl::Abort();
}

void MostraErro(const std::string& text) {
  vcl::MessageDlg(text, vcl::TMsgDlgType::mtError, vcl::mbOK, 0);
}

// Every malformed envelope ends as kInvalidReply with code 0, including an error code whose
// message is blank or not text. A whole Double such as 3.0 is accepted as a code; 3.5, NaN and
// infinity are not.
vcl::Variant CheckResultServ(const vcl::Variant& result, bool raise, int help_context) {
  std::string failure;
  int failure_code = 0;
  if (!result.IsArray() || result.ArrayLength() != 2) {
    failure = kInvalidReply;
  } else {
    const vcl::Variant& code = result[0];
    const auto type = code.Type();
    if (type != vcl::VarType::Integer && type != vcl::VarType::Double) {
      failure = kInvalidReply;
    } else if (type == vcl::VarType::Double && (!std::isfinite(code.AsDouble()) ||
                                                 std::trunc(code.AsDouble()) != code.AsDouble())) {
      failure = kInvalidReply;
    } else if (code.AsDouble() == 0.0) {
      return result[1];
    } else {
      const vcl::Variant& message = result[1];
      if (message.Type() == vcl::VarType::String && !EmptyString(message.AsStringRef())) {
        failure = message.AsStringRef();
        const double value = code.AsDouble();
        // A code beyond the int range, such as 3e9, becomes 1, since casting it would be
        // undefined; it stays non-zero.
        failure_code = std::abs(value) <= std::numeric_limits<int>::max() ? static_cast<int>(value) : 1;
      } else {
        failure = kInvalidReply;
      }
    }
  }
  if (raise) throw vcl::EServerError(failure, failure_code);
  vcl::MessageDlg(failure, vcl::TMsgDlgType::mtError, vcl::mbOK, help_context);
  vcl::Abort();
}

void SetChildEnabled(vcl::TWinControl& container, bool enabled) { set_children_enabled(container, enabled); }

std::string Ajusta(const std::string& code, int width) {
  const std::string text = vcl::Trim(code);
  if (text.empty()) return text;
  // Counts characters and not bytes, so an accented letter takes one place. At width 4, "7"
  // becomes "0007" and "AB" gains two trailing blanks.
  const auto length = static_cast<int>(vcl::Utf8Length(text));
  if (length >= width) return text;
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::string fill(static_cast<std::size_t>(width - length), digits ? '0' : ' ');
  return digits ? fill + text : text + fill;
}

std::string Replicate(const std::string& text, int count) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

int IndiceCol(const vcl::TDBGrid& grid, const std::string& field_name) {
  for (int i = 0; i < grid.ColumnCount(); ++i) {
    if (vcl::AnsiSameText(grid.Columns(i).FieldName(), field_name)) return i;
  }
  return -1;
}

void InsereImagem(vcl::TCanvas& canvas, const vcl::TRect& rect, const vcl::TBitmap& bitmap,
                  vcl::TColor transparent) {
  if (bitmap.Empty()) return;
  // A bitmap larger than the cell gives a negative offset and overhangs on both sides.
  const int x = rect.Left + (rect.Width() - bitmap.Width) / 2;
  const int y = rect.Top + (rect.Height() - bitmap.Height) / 2;
  canvas.Draw(x, y, bitmap, transparent);
}

}  // namespace Consiste
