#pragma once
// Colours, fonts and key codes of the control model, in Qt terms.

#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QPalette>
#include <QString>

#include <string>

#include "platform/Controls.h"
#include "platform/Graphics.h"

namespace vcl::qt {

// System colours come from the palette, the others are 0x00BBGGRR.
QColor ToQColor(TColor color, const QPalette& palette);
// The application font with the model font's style; sizes scale from the model's 8 points.
QFont ToQFont(const TFont& font, const QFont& base);
// Text as it shows in the model font. A symbol font of the suite ("Monotype Sorts", laid out as
// Zapf Dingbats) is not on this machine: its characters become the Unicode characters its glyphs
// stand for ("4" the check mark), which the fonts here have. Other fonts' text stays as it is.
QString FontText(const TFont& font, const std::string& text);

// A Qt key as the model's virtual key (0 when it has none) and its shift state.
Word ToVirtualKey(int qt_key);
TShiftState ToShiftState(Qt::KeyboardModifiers modifiers);
// The text of a caption without its accelerator marks ("Ca&dastro" -> "Cadastro", "&&" -> "&").
QString StripAccelerator(const QString& caption);

}  // namespace vcl::qt
