#pragma once
// Tool-bar icons by name, painted at run time so they stay sharp and need no image files.

#include <QIcon>
#include <QString>

#include "platform/Graphics.h"

namespace vcl::qt {

// The icon of a speed or bitmap button: its glyph when it has one, else the painted icon for
// the name ("insert", "edit", "delete", "find", "refresh", "confirm", "cancel", "print", "help",
// "close", "search", "calc", "auto", "formula", and their Portuguese names), else the style's
// standard icon closest to it; a null icon for an unknown name.
QIcon IconFor(const QString& name, const TBitmap& glyph);
// A bitmap of the model (0x00BBGGRR pixels) as an image; `transparent` pixels become clear.
QImage ToQImage(const TBitmap& bitmap, TColor transparent = clNone);

}  // namespace vcl::qt
