/*
 * Translates values of the VCL model into their Qt counterparts, and Qt keys and modifiers back
 * into virtual keys and shift states. The functions keep no state and can be called in any order.
 * ToQFont and FontText belong together: the first doesn't carry over the font's name, so the
 * second makes up for symbol fonts by changing the characters themselves.
 */
#include "platform/qt/Palette.h"

namespace vcl::qt {

QColor ToQColor(TColor color, const QPalette& palette) {
  // System colours stand for a palette role, so they must be resolved before the byte split below,
  // which expects plain RGB. Those without a case fall back to the window background.
  if (IsSystemColor(color)) {
    switch (color) {
      case clWindowText: return palette.color(QPalette::WindowText);
      case clWindow: return palette.color(QPalette::Base);
      case clBtnFace: return palette.color(QPalette::Button);
      case clHighlight: return palette.color(QPalette::Highlight);
      case clHighlightText: return palette.color(QPalette::HighlightedText);
      case clInfoBk: return palette.color(QPalette::ToolTipBase);
      case clInfoText: return palette.color(QPalette::ToolTipText);
      case clGrayText: return palette.color(QPalette::Disabled, QPalette::Text);
      default: return palette.color(QPalette::Window);
    }
  }
  if (color == clNone || color == clDefault) return QColor(Qt::transparent);
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font, const QFont& base) {
  QFont f = base;
  // Size 8 counts as the model's normal size and maps to the base font unchanged; others scale
  // from it, so size 12 on a 10 point base gives 15. A base set in pixels reports a point size of
  // -1 and keeps its size.
  if (font.Size > 0 && font.Size != 8 && base.pointSizeF() > 0) {
    f.setPointSizeF(base.pointSizeF() * font.Size / 8.0);
  }
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  return f;
}

namespace {

bool is_dingbats(const std::string& name) {
  return QString::fromStdString(name).compare(QStringLiteral("Monotype Sorts"), Qt::CaseInsensitive) == 0 ||
         QString::fromStdString(name).compare(QStringLiteral("Zapf Dingbats"), Qt::CaseInsensitive) == 0;
}

// The printable ASCII of the Zapf Dingbats layout: U+2700 plus the code less 0x20, but for the
// few glyphs Unicode keeps in other blocks.
char32_t dingbat(unsigned char c) {
  switch (c) {
    case 0x25: return U'\u260E';
    case 0x2A: return U'\u261B';
    case 0x2B: return U'\u261E';
    case 0x48: return U'\u2605';
    case 0x6C: return U'\u25CF';
    case 0x6E: return U'\u25A0';
    case 0x73: return U'\u25B2';
    case 0x74: return U'\u25BC';
    case 0x75: return U'\u25C6';
    case 0x77: return U'\u25D7';
    // The caller must pass only 0x21 to 0x7E; 0x34, for instance, gives U+2714.
    default: return U'\u2700' + (c - 0x20);
  }
}

}  // namespace

QString FontText(const TFont& font, const std::string& text) {
  if (!is_dingbats(font.Name)) return QString::fromStdString(text);
  std::u32string mapped;
  for (const char ch : text) {
    // Plain char may be signed, and a byte above 0x7F would then turn negative and miss the range
    // test. Spaces, control codes and bytes from 0x7F up keep their own number as the code point.
    const auto c = static_cast<unsigned char>(ch);
    mapped += c > 0x20 && c < 0x7F ? dingbat(c) : static_cast<char32_t>(c);
  }
  return QString::fromStdU32String(mapped);
}

Word ToVirtualKey(int qt_key) {
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return static_cast<Word>('A' + (qt_key - Qt::Key_A));
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return static_cast<Word>('0' + (qt_key - Qt::Key_0));
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return static_cast<Word>(VK_F1 + (qt_key - Qt::Key_F1));
  switch (qt_key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; the direction survives only in the shift state.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // Zero tells the caller that the key has no mapping here.
    default: return 0;
  }
}

TShiftState ToShiftState(Qt::KeyboardModifiers modifiers) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  return s;
}

QString StripAccelerator(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        out += u'&';
        // Skips the second ampersand of a pair, so it can't start a new one: "&Save && Exit"
        // becomes "Save & Exit", and "&&&File" becomes "&File". A lone ampersand at the end is
        // dropped.
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

}  // namespace vcl::qt
