#pragma once
// The data grid: columns bound to fields, in-place editing and owner drawing.

#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/TDataSource.h"

namespace vcl {

class TDBGrid;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

struct TColumnTitle {
  std::string Caption;
  TAlignment Alignment = TAlignment::taLeftJustify;
  TFont Font;
};

class TColumn {
 public:
  TColumn(TDBGrid& grid, int index);
  TDBGrid& Grid() const { return grid_; }
  int Index() const { return index_; }
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string n);
  // The bound field of the grid's data set, or null.
  TField* Field() const;
  TColumnTitle& Title() { return title_; }
  const TColumnTitle& Title() const { return title_; }
  void SetTitleCaption(std::string c);
  // What the title shows: its caption, else the field's display label, else the field name.
  std::string TitleText() const;
  int Width() const { return width_; }
  void SetWidth(int w);
  // The field's alignment until one is set.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment a);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TColumnButtonStyle ButtonStyle() const { return button_style_; }
  void SetButtonStyle(TColumnButtonStyle s);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);

 private:
  void changed();
  TDBGrid& grid_;
  int index_;
  std::string field_name_;
  TColumnTitle title_;
  int width_ = 64;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  bool alignment_set_ = false;
  bool visible_ = true;
  TColumnButtonStyle button_style_ = TColumnButtonStyle::cbsAuto;
  bool read_only_ = false;
};

// Grid options, as a set of flags.
using TDBGridOptions = unsigned;
inline constexpr TDBGridOptions dgEditing = 1u << 0;
inline constexpr TDBGridOptions dgAlwaysShowEditor = 1u << 1;
inline constexpr TDBGridOptions dgTitles = 1u << 2;
inline constexpr TDBGridOptions dgIndicator = 1u << 3;
inline constexpr TDBGridOptions dgColumnResize = 1u << 4;
inline constexpr TDBGridOptions dgColLines = 1u << 5;
inline constexpr TDBGridOptions dgRowLines = 1u << 6;
inline constexpr TDBGridOptions dgTabs = 1u << 7;
inline constexpr TDBGridOptions dgRowSelect = 1u << 8;
inline constexpr TDBGridOptions dgAlwaysShowSelection = 1u << 9;
inline constexpr TDBGridOptions dgConfirmDelete = 1u << 10;
inline constexpr TDBGridOptions dgCancelOnExit = 1u << 11;

// State of a cell being drawn.
using TGridDrawState = unsigned;
inline constexpr TGridDrawState gdSelected = 1u << 0;
inline constexpr TGridDrawState gdFocused = 1u << 1;
inline constexpr TGridDrawState gdFixed = 1u << 2;

using TDrawColumnCellEvent = std::function<void(TObject& Sender, const TRect& Rect, int DataCol,
                                                TColumn& Column, TGridDrawState State)>;
using TDBGridClickEvent = std::function<void(TColumn& Column)>;

// Rows of the grid are the records of its data set (row 0 = first record). The current
// record is the selected row; SelectedIndex is the selected column.
class TDBGrid : public TWinControl, private TDataLink {
 public:
  explicit TDBGrid(TComponent* owner);
  ~TDBGrid() override;

  TDataSource* DataSource() const { return LinkedSource(); }
  void SetDataSource(TDataSource* s);
  TDataSet* DataSet() const;  // of the source, or null

  TColumn& AddColumn(std::string field_name);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TColumn& Columns(int index) const { return *columns_.at(static_cast<std::size_t>(index)); }

  TDBGridOptions Options() const { return options_; }
  void SetOptions(TDBGridOptions o);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);
  bool BorderNone() const { return border_none_; }
  void SetBorderNone(bool v);

  int SelectedIndex() const { return selected_index_; }
  // Moves to another column (runs OnColExit, then OnColEnter); the editor's text is written
  // to the field first.
  void SetSelectedIndex(int col);
  TField* SelectedField() const;
  void SetSelectedField(const TField& f);

  // The in-place editor: open while a cell is being typed into. A field with an edit mask is
  // typed through it, as in a masked edit: the editor shows the mask's literals and blanks, a
  // key the slot does not take is refused, and the field gets the stored form.
  bool EditorMode() const { return editor_mode_; }
  const std::string& EditorText() const { return editor_text_; }
  std::size_t EditorCaret() const { return editor_caret_; }  // in code points

  // Owner drawing: the renderer (or a test) asks for one cell. With OnDrawColumnCell set the
  // handler draws; otherwise the default drawing writes the field's display text.
  void DrawCell(TCanvas& canvas, int row, int col, const TRect& rect, TGridDrawState state);
  void DefaultDrawColumnCell(TCanvas& canvas, const TRect& rect, int col, TGridDrawState state);
  // The canvas a handler of OnDrawColumnCell draws on (valid during DrawCell only).
  TCanvas& Canvas();
  // The row DrawCell is drawing; handlers read the data set's current record, which the grid
  // moves there quietly (no scroll events) for the time of the call, as data grids do.

  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TNotifyEvent OnEditButtonClick;
  TDrawColumnCellEvent OnDrawColumnCell;
  TDBGridClickEvent OnTitleClick;
  TDBGridClickEvent OnCellClick;

  // Gestures (through Dispatch): they behave as users of data grids expect.
  // Select a cell: posts a pending edit when the row changes, moves the record, selects the column.
  void SelectCell(int row, int col);
  // A typed character: runs OnKeyPress; then, when editing is allowed, puts the data set in
  // edit (or insert on an empty set) and types into the editor of the selected column.
  void KeyPress(char& key) override;
  // One typed character: OnKeyPress sees `first_byte` (its UTF-8 lead byte), then it is typed.
  void TypeChar(char32_t code_point, char first_byte);
  // The row (0-based) of the current record, -1 when there is none.
  int Row() const;
  int RowCount() const;
  // Display texts of a row for the visible columns (the open editor shows its own text).
  std::vector<std::string> RowTexts(int row) const;
  std::string CellText(int row, int col) const;
  // Keys: Tab/Shift+Tab next/previous column (dgTabs), Up/Down rows (Down on the last row
  // appends when editing is allowed), Insert inserts, Escape cancels, Ctrl+Delete deletes
  // after confirmation (dgConfirmDelete), Return writes the editor, kSearchKey clicks the
  // selected column's ellipsis button. Runs OnKeyDown first. A row inserted other than by typing
  // (Insert, Down past the last row, the data set's Insert or Append) starts in the first column
  // that can be typed into.
  void KeyDown(Word& key, TShiftState shift) override;
  // Replaces the editor's text of the selected cell (as typing a whole value would).
  void SetEditorText(const std::string& text);
  // Writes the editor's text to the selected field (done before moves and posts).
  void CommitEditor();
  void ClickEditButton();  // the ellipsis button of the selected column
  void DblClick();
  void TitleClick(int col);
  // The grid loses the focus: an untouched new row is cancelled (dgCancelOnExit).
  void FocusLost();

  // Called by TDataLink notifications; the renderer listens to Changed(TProp::Data).
 protected:
  void FocusLeaving() override;

 private:
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled() override;
  void StateChanged() override;
  void FocusControlRequested(TField& field) override;

  bool can_edit() const;
  bool cell_editable() const;
  bool ensure_editing();
  std::string selected_mask() const;
  bool takes_typed(char32_t ch) const;
  void type_code_point(char32_t ch);
  void erase_typed();
  void open_editor_on_field();
  void close_editor();
  bool leave_column();
  void enter_column(int col);
  int next_visible(int from, bool forward) const;
  void next_row();
  void prior_row();
  void cancel_key();
  void delete_key();

  std::vector<std::unique_ptr<TColumn>> columns_;
  TDBGridOptions options_ = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                            dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit;
  bool read_only_ = false;
  bool border_none_ = false;
  int selected_index_ = 0;
  bool editor_mode_ = false;
  bool editor_modified_ = false;  // typed into since it opened: not yet written to the field
  std::string editor_text_;
  std::size_t editor_caret_ = 0;
  bool in_col_exit_ = false;
  bool inserting_ = false;        // the data set is in insert state, as last seen
  bool typing_new_row_ = false;   // a typed key is starting a row: it stays in its column
  TCanvas* draw_canvas_ = nullptr;
  int draw_row_ = -1;
};

}  // namespace vcl
