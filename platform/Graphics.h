#pragma once
// Colours, fonts, rectangles and the owner-draw canvas.

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

// A colour as the suite writes it: 0x00BBGGRR, or a system colour (high byte 0xFF).
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;  // 32896
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;  // 255
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
// System colours, resolved by the renderer's palette.
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clHighlightText = 0xFF00000E;
inline constexpr TColor clInfoBk = 0xFF000018;
inline constexpr TColor clInfoText = 0xFF000017;
inline constexpr TColor clGrayText = 0xFF000011;

inline bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

struct TFont {
  std::string Name = "MS Sans Serif";
  int Size = 8;  // points
  TColor Color = clWindowText;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  friend bool operator==(const TFont&, const TFont&) = default;
};

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TBrush {
  TColor Color = clWindow;
};

// A small bitmap: pixels as 0x00BBGGRR, row by row.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<TColor> Pixels;
  bool Empty() const { return Width == 0 || Height == 0; }
};

// Owner drawing writes here. The Qt renderer paints; the recording canvas keeps a log.
class TCanvas {
 public:
  virtual ~TCanvas() = default;
  TBrush Brush;
  TFont Font;
  virtual void FillRect(const TRect& rect) = 0;
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  virtual int TextWidth(const std::string& text) = 0;
  virtual int TextHeight(const std::string& text) = 0;
  // Draws the bitmap with its top-left at (x, y); pixels of the transparent colour are skipped.
  virtual void Draw(int x, int y, const TBitmap& bitmap, TColor transparent = clNone) = 0;
  virtual void DrawFocusRect(const TRect& rect) = 0;
};

// One drawing operation as the recording canvas keeps it.
struct TCanvasOp {
  enum class Kind { FillRect, TextOut, Draw, DrawFocusRect } Op = Kind::FillRect;
  TRect Rect;            // FillRect, DrawFocusRect; Draw: the bitmap's rectangle
  int X = 0;
  int Y = 0;
  std::string Text;      // TextOut
  TColor BrushColor = clNone;
  TColor FontColor = clNone;
  const TBitmap* Bitmap = nullptr;  // Draw: the bitmap passed (owned by the caller)
  TBitmap Picture;                  // Draw: a copy, valid after the caller's bitmap is gone
  TColor Transparent = clNone;
};

// Headless canvas: records every operation; text width is 6 pixels a character.
class TRecordingCanvas : public TCanvas {
 public:
  void FillRect(const TRect& rect) override;
  void TextOut(int x, int y, const std::string& text) override;
  int TextWidth(const std::string& text) override;
  int TextHeight(const std::string& text) override;
  void Draw(int x, int y, const TBitmap& bitmap, TColor transparent) override;
  void DrawFocusRect(const TRect& rect) override;
  const std::vector<TCanvasOp>& Ops() const { return ops_; }
  // The text last written and the colours it was written with; "" when none.
  std::string LastText() const;
  // The last TextOut (its colours included); null when none.
  const TCanvasOp* LastTextOp() const;
  // Every text written, in order.
  std::vector<std::string> Texts() const;
  void Clear() { ops_.clear(); }

 private:
  std::vector<TCanvasOp> ops_;
};

}  // namespace vcl
