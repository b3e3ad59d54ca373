/*
 * Shows a data set as rows and columns and edits one cell at a time in text the grid holds itself.
 * Typed characters are checked against the cell, put the data set in edit mode and change
 * editor_text_, which CommitEditor() writes to the selected field. Key and mouse moves commit
 * before they move, because close_editor() discards the text. The data set answers through the
 * data link methods at the end, which can close the editor or change selected_index_ in the middle
 * of an operation, so several methods check their state again after such a call.
 */
#include "platform/DBGrids.h"

#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/EditMask.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/ScopeGuard.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

bool is_editing(const TDataSet* ds) {
  return ds != nullptr && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

// The characters a field of this type can take while typing, as data grids filter them.
bool valid_char(const TField& field, char32_t ch) {
  // Looks at the character alone, not at its place: in an Integer field 1-2 passes key by key, and
  // the field gets the text as a whole only on commit.
  switch (field.DataType()) {
    case TFieldType::Integer:
      return IsDigitChar(ch) || ch == U'+' || ch == U'-';
    case TFieldType::Float:
      return IsDigitChar(ch) || ch == U'+' || ch == U'-' || ch == U'e' || ch == U'E' ||
             ch == static_cast<unsigned char>(FormatSettings().DecimalSeparator);
    default:
      return true;
  }
}

}  // namespace

// ---- TColumn ----------------------------------------------------------------------------

TColumn::TColumn(TDBGrid& grid, int index) : grid_(grid), index_(index) {}

void TColumn::changed() { grid_.Changed(TProp::Columns); }

void TColumn::SetFieldName(std::string n) {
  if (n == field_name_) return;
  field_name_ = std::move(n);
  changed();
}

// The field is looked up on each call rather than kept, so closing or reopening the data set
// leaves no stale pointer here.
TField* TColumn::Field() const {
  TDataSet* ds = grid_.DataSet();
  if (ds == nullptr || !ds->Active() || field_name_.empty()) return nullptr;
  return ds->FindField(field_name_);
}

void TColumn::SetTitleCaption(std::string c) {
  if (c == title_.Caption) return;
  title_.Caption = std::move(c);
  changed();
}

// Falls back from the column's own caption to the field's label and then to the bare field name,
// so a column still has a title while the data set is closed.
std::string TColumn::TitleText() const {
  if (!title_.Caption.empty()) return title_.Caption;
  if (const TField* f = Field(); f != nullptr) return f->DisplayLabel();
  return field_name_;
}

void TColumn::SetWidth(int w) {
  if (w == width_) return;
  width_ = w;
  changed();
}

TAlignment TColumn::Alignment() const {
  if (alignment_set_) return alignment_;
  if (const TField* f = Field(); f != nullptr) return f->Alignment();
  return alignment_;
}

void TColumn::SetAlignment(TAlignment a) {
  // Set before the comparison: choosing the value alignment_ already holds must still override the
  // field's alignment.
  alignment_set_ = true;
  if (a == alignment_) return;
  alignment_ = a;
  changed();
}

void TColumn::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  changed();
}

void TColumn::SetButtonStyle(TColumnButtonStyle s) {
  if (s == button_style_) return;
  button_style_ = s;
  changed();
}

void TColumn::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  changed();
}

// ---- TDBGrid: set-up --------------------------------------------------------------------

TDBGrid::TDBGrid(TComponent* owner) : TWinControl(owner) { SetColorQuiet(clWindow); }

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource* s) {
  if (s == DataSource()) return;
  // Text still in the editor is dropped here, not written to the old data set.
  close_editor();
  LinkTo(s);
  Changed(TProp::DataSource);
}

TDataSet* TDBGrid::DataSet() const {
  const TDataSource* s = DataSource();
  return s != nullptr ? s->DataSet() : nullptr;
}

TColumn& TDBGrid::AddColumn(std::string field_name) {
  // The index is the column's position at the time it is added. Columns are held by pointer, so
  // the returned reference stays valid when the vector grows.
  columns_.push_back(std::make_unique<TColumn>(*this, static_cast<int>(columns_.size())));
  TColumn& column = *columns_.back();
  column.SetFieldName(std::move(field_name));
  Changed(TProp::Columns);
  return column;
}

void TDBGrid::SetOptions(TDBGridOptions o) {
  if (o == options_) return;
  options_ = o;
  if (!can_edit()) close_editor();
  Changed(TProp::Options);
}

void TDBGrid::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  if (v) close_editor();
  Changed(TProp::ReadOnly);
}

void TDBGrid::SetBorderNone(bool v) {
  if (v == border_none_) return;
  border_none_ = v;
  Changed(TProp::BorderStyle);
}

// Rows count from 0 and RecNo() from 1, so record 3 is row 2. The result is -1 when there is no
// current record to point at.
int TDBGrid::Row() const {
  const TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || ds->RecordCount() == 0) return -1;
  return ds->RecNo() - 1;
}

int TDBGrid::RowCount() const {
  const TDataSet* ds = DataSet();
  return ds != nullptr && ds->Active() ? ds->RecordCount() : 0;
}

std::string TDBGrid::CellText(int row, int col) const {
  if (col < 0 || col >= ColumnCount()) return "";
  // The open editor's text wins over the stored value, so the cell shows what is being typed
  // before it is committed.
  if (editor_mode_ && row == Row() && col == selected_index_) return editor_text_;
  const TDataSet* ds = DataSet();
  const TField* field = Columns(col).Field();
  if (ds == nullptr || field == nullptr || row < 0 || row >= ds->RecordCount()) return "";
  return ds->DisplayTextAt(row, field->Index());
}

std::vector<std::string> TDBGrid::RowTexts(int row) const {
  std::vector<std::string> out;
  for (int c = 0; c < ColumnCount(); ++c) {
    if (Columns(c).Visible()) out.push_back(CellText(row, c));
  }
  return out;
}

// ---- TDBGrid: columns and the editor ----------------------------------------------------

TField* TDBGrid::SelectedField() const {
  if (selected_index_ < 0 || selected_index_ >= ColumnCount()) return nullptr;
  return Columns(selected_index_).Field();
}

// Picks the first column with the field's name, ignoring case; with no match the selection stays.
void TDBGrid::SetSelectedField(const TField& f) {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (AnsiSameText(Columns(c).FieldName(), f.FieldName())) {
      SetSelectedIndex(c);
      return;
    }
  }
}

void TDBGrid::SetSelectedIndex(int col) {
  if (col < 0 || col >= ColumnCount() || col == selected_index_) return;
  // An OnColExit handler may select a column itself. Going from 1 to 4, if the handler selects 2,
  // the nested call enters 2; this call then finds 2 instead of 1 and stops, so 4 is not entered.
  const int before = selected_index_;
  if (!leave_column()) return;
  if (selected_index_ != before) return;  // the exit handler chose another column
  enter_column(col);
}

bool TDBGrid::leave_column() {
  CommitEditor();
  // A handler that selects another column comes back here while OnColExit is still running. The
  // nested call commits but does not raise the event again, which would otherwise recurse.
  if (in_col_exit_) return true;
  in_col_exit_ = true;
  // The flag is reset even when the handler throws; otherwise OnColExit would stay silent from
  // then on.
  const ScopeExit reset([this] { in_col_exit_ = false; });
  if (OnColExit) OnColExit(*this);
  return true;
}

// Discards any editor text, so the caller must have committed it. The index changes before
// OnColEnter, so the handler already sees the new column.
void TDBGrid::enter_column(int col) {
  close_editor();
  selected_index_ = col;
  Changed(TProp::Selection);
  if (OnColEnter) OnColEnter(*this);
}

// The start itself is not tested: -1 going forward finds the first visible column, and
// ColumnCount() going back finds the last. With column 2 hidden, 1 going forward gives 3. Returns
// -1 when none is left.
int TDBGrid::next_visible(int from, bool forward) const {
  for (int c = forward ? from + 1 : from - 1; c >= 0 && c < ColumnCount(); c += forward ? 1 : -1) {
    if (Columns(c).Visible()) return c;
  }
  return -1;
}

bool TDBGrid::can_edit() const {
  const TDataSet* ds = DataSet();
  // Whole-row selection makes a list to pick from: its cells are never edited.
  return (options_ & dgEditing) != 0 && (options_ & dgRowSelect) == 0 && !read_only_ && ds != nullptr &&
         ds->Active();
}

bool TDBGrid::cell_editable() const {
  if (!can_edit()) return false;
  if (selected_index_ < 0 || selected_index_ >= ColumnCount()) return false;
  const TColumn& column = Columns(selected_index_);
  const TField* field = column.Field();
  return column.Visible() && !column.ReadOnly() && field != nullptr && !field->ReadOnly();
}

// Needs a data set, so call it only after cell_editable() or can_edit() has returned true. It can
// run data set events that move the selection.
bool TDBGrid::ensure_editing() {
  TDataSet* ds = DataSet();
  if (is_editing(ds)) return true;
  if (ds->IsEmpty()) {
    const ScopeExit typed([this] { typing_new_row_ = false; });
    // Tells StateChanged() to leave the selection alone: the user is already typing in this
    // column, and the new row must not jump to its first editable one.
    typing_new_row_ = true;
    ds->Append();
  } else {
    // A data source without AutoEdit leaves a browsing data set alone.
    DataSource()->Edit();
  }
  return is_editing(ds);
}

std::string TDBGrid::selected_mask() const {
  const TField* field = SelectedField();
  return field != nullptr ? field->EditMask() : std::string();
}

// Loads the field's plain text, not its display text. It leaves editor_modified_ as it was, so the
// caller decides whether the text counts as changed.
void TDBGrid::open_editor_on_field() {
  const TField* field = SelectedField();
  const std::string text = field != nullptr ? field->Text() : std::string();
  const TEditMask mask(selected_mask());
  editor_text_ = mask.EditText(text);
  // After the last character there is, where typing would go on.
  editor_caret_ = Utf8Length(mask.Format(text));
  editor_mode_ = true;
}

// Drops the text without writing it; CommitEditor() is the way to keep it. Calling it with no
// editor open is harmless and sends no text change.
void TDBGrid::close_editor() {
  const bool was_open = editor_mode_;
  editor_mode_ = false;
  editor_modified_ = false;
  editor_text_.clear();
  editor_caret_ = 0;
  if (was_open) Changed(TProp::Text);
}

// Replaces the whole text as if the user had typed it, and leaves it uncommitted.
void TDBGrid::SetEditorText(const std::string& text) {
  if (!cell_editable() || !ensure_editing()) return;
  const TEditMask mask(selected_mask());
  if (mask.IsEmpty()) {
    editor_text_ = text;
    editor_caret_ = Utf8Length(text);
  } else {
    // Key by key into an empty mask: what a slot refuses is left out.
    TEditMask::EditResult typed{mask.EmptyText(), 0};
    for (const char32_t ch : Utf8ToUtf32(text)) {
      if (auto next = mask.TypeChar(typed.text, typed.caret, ch)) typed = std::move(*next);
    }
    editor_text_ = std::move(typed.text);
    editor_caret_ = typed.caret;
  }
  editor_mode_ = true;
  editor_modified_ = true;
  Changed(TProp::Text);
}

void TDBGrid::CommitEditor() {
  if (!editor_mode_) return;
  // An editor that was opened but not typed in writes nothing, so looking at a cell with F2 does
  // not change the record.
  if (!editor_modified_) {
    close_editor();
    return;
  }
  TField* field = SelectedField();
  TDataSet* ds = DataSet();
  if (field == nullptr || !is_editing(ds)) {
    close_editor();
    return;
  }
  // A refused text keeps the editor open with what the user typed.
  field->SetText(TEditMask(field->EditMask()).Unformat(editor_text_));
  // Reached only when SetText() returns. An exception from it passes on to the caller, which also
  // stops the column or row move that asked for the commit.
  close_editor();
}

void TDBGrid::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  // A key handler can set the key to 0 to swallow it.
  if (key == 0) return;
  type_code_point(static_cast<unsigned char>(key));
}

void TDBGrid::TypeChar(char32_t code_point, char first_byte) {
  char key = first_byte;
  TWinControl::KeyPress(key);
  if (key == 0) return;
  // The handler sees one byte only. If it left that byte alone, the full code point is typed: é
  // arrives with first byte 0xC3 and is typed as 0xE9. If it put another byte there, that one is
  // typed instead.
  type_code_point(key == first_byte ? code_point : static_cast<unsigned char>(key));
}

// Tries the key without changing anything, so a refused key neither starts an edit nor appends a
// row. The selected field must exist, which cell_editable() has checked.
bool TDBGrid::takes_typed(char32_t ch) const {
  const TEditMask mask(selected_mask());
  if (mask.IsEmpty()) return valid_char(*SelectedField(), ch);
  // The first key replaces the cell's text: it goes into an empty mask.
  return editor_mode_ ? mask.TypeChar(editor_text_, editor_caret_, ch).has_value()
                      : mask.TypeChar(mask.EmptyText(), 0, ch).has_value();
}

void TDBGrid::type_code_point(char32_t ch) {
  if (ch == U'\r' || ch == 27 || ch == U'\t') return;  // handled as keys
  if (!cell_editable()) return;
  if (ch == U'\b') {
    erase_typed();
    return;
  }
  if (ch < 0x20 || ch == 0x7F) return;
  if (!takes_typed(ch) || !ensure_editing()) return;
  // Starting the edit may have moved to another column (a BeforeEdit handler focusing a field).
  if (!cell_editable()) return;
  // Mask and editor state are read only now, because starting the edit may have changed the column
  // or closed the editor.
  const TEditMask mask(selected_mask());
  const bool first_key = !editor_mode_;
  if (first_key) {
    // The first key replaces the cell's text, as data grids do.
    editor_text_ = mask.EmptyText();
    editor_caret_ = 0;
  }
  if (mask.IsEmpty()) {
    Utf8Append(editor_text_, ch);
    // The character is added first and taken off again if the text is too long: with Size 3, abc
    // plus d is cut back to abc. Going through UTF-32 removes a whole character, not one byte of
    // it.
    if (const TField* field = SelectedField(); field != nullptr && field->Size() > 0 &&
                                               (field->DataType() == TFieldType::String ||
                                                field->DataType() == TFieldType::FixedChar) &&
                                               Utf8Length(editor_text_) > static_cast<std::size_t>(field->Size())) {
      std::u32string t = Utf8ToUtf32(editor_text_);
      t.pop_back();
      editor_text_ = Utf32ToUtf8(t);
    }
    editor_caret_ = Utf8Length(editor_text_);
  } else {
    const auto typed = mask.TypeChar(editor_text_, editor_caret_, ch);
    // takes_typed() asked the mask of the column selected at that time; after a move this mask may
    // still refuse. A first key then opens no editor, while in an open one the text stays as it
    // was.
    if (!typed && first_key) return;
    if (typed) {
      editor_text_ = typed->text;
      editor_caret_ = typed->caret;
    }
  }
  editor_mode_ = true;
  editor_modified_ = true;
  Changed(TProp::Text);
}

void TDBGrid::erase_typed() {
  // The edit is started before the cell is checked, since starting it may select another column.
  if (!ensure_editing() || !cell_editable()) return;
  // Unlike a typed character, Backspace works on the existing value: on a cell holding abc it
  // leaves ab.
  if (!editor_mode_) open_editor_on_field();
  const TEditMask mask(selected_mask());
  if (mask.IsEmpty()) {
    if (!editor_text_.empty()) {
      std::u32string t = Utf8ToUtf32(editor_text_);
      t.pop_back();
      editor_text_ = Utf32ToUtf8(t);
    }
    editor_caret_ = Utf8Length(editor_text_);
  } else if (const auto erased = mask.Backspace(editor_text_, editor_caret_)) {
    editor_text_ = erased->text;
    editor_caret_ = erased->caret;
  }
  editor_modified_ = true;
  Changed(TProp::Text);
}

// ---- TDBGrid: keys and gestures ---------------------------------------------------------

void TDBGrid::next_row() {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return;
  // Committing comes first so that Modified() is asked after the typed text has reached the field.
  CommitEditor();
  if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) {
    // An untouched new row: Down leaves it (no further row is added after it).
    if (ds->RecNo() >= ds->RecordCount()) return;
    // The rows below move up by one, so no Next() follows the cancel.
    ds->Cancel();
    return;
  }
  const int before = ds->RecNo();
  ds->Next();
  // Down on the last row adds a new one: with five records RecNo() stays 5, Eof() is true and
  // Append() runs. A grid that cannot edit just stays there.
  if (ds->RecNo() == before && can_edit() && ds->Eof()) ds->Append();
}

void TDBGrid::prior_row() {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) return;
  CommitEditor();
  // Only an untouched new row at the end is cancelled here; one with rows after it is left through
  // Prior().
  if (ds->State() == TDataSetState::dsInsert && !ds->Modified() && ds->RecNo() >= ds->RecordCount()) {
    ds->Cancel();
    return;
  }
  ds->Prior();
}

// Works in two steps: with typed text in the editor it drops that text and keeps what other
// columns have already written; the next call cancels the record.
void TDBGrid::cancel_key() {
  TDataSet* ds = DataSet();
  if (editor_mode_ && editor_modified_) {
    close_editor();
    // What the user typed is dropped; a record with nothing else written goes too.
    if (is_editing(ds) && !ds->Modified()) ds->Cancel();
    return;
  }
  close_editor();
  if (is_editing(ds)) ds->Cancel();
}

void TDBGrid::delete_key() {
  TDataSet* ds = DataSet();
  // can_edit() has to come first, as it rules out a null data set before IsEmpty() is called.
  if (!can_edit() || ds->IsEmpty()) return;
  CommitEditor();
  if ((options_ & dgConfirmDelete) != 0 &&
      MessageDlg("Excluir registro?", TMsgDlgType::mtConfirmation, mbOK | mbCancel, 0) !=
          static_cast<int>(TModalResult::mrOk)) {
    return;
  }
  ds->Delete();
}

// Setting key to 0 marks it as used. The paths that return without doing so leave it to whoever
// handles it next, such as the form.
void TDBGrid::KeyDown(Word& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  if (key == 0) return;
  TDataSet* ds = DataSet();
  const bool active = ds != nullptr && ds->Active();
  const bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case VK_TAB: {
      if ((options_ & dgTabs) == 0 || (shift & (ssCtrl | ssAlt)) != 0) return;  // the form moves on
      const bool forward = (shift & ssShift) == 0;
      const int next = next_visible(selected_index_, forward);
      if (next >= 0) {
        SetSelectedIndex(next);
      } else if (active) {
        // Past the last column: the next row (posting), from its first column.
        const int before = selected_index_;
        leave_column();
        // If the OnColExit handler chose another column, the row stays too.
        if (selected_index_ == before) {
          if (forward) {
            next_row();
          } else {
            prior_row();
          }
          // With columns 0 to 2 visible, Tab on 2 goes to column 0 of the next row and Shift+Tab
          // on 0 to column 2 of the one before. Nothing is entered if that column is already
          // selected, as when a new row has just selected it.
          const int wrap = next_visible(forward ? -1 : ColumnCount(), forward);
          if (wrap >= 0 && wrap != selected_index_) enter_column(wrap);
        }
      }
      key = 0;
      return;
    }
    case VK_UP:
      if (active) prior_row();
      key = 0;
      return;
    case VK_DOWN:
      if (active) next_row();
      key = 0;
      return;
    case VK_PRIOR:
    case VK_NEXT:
      if (active) {
        CommitEditor();
        ds->MoveBy(key == VK_NEXT ? 10 : -10);
      }
      key = 0;
      return;
    case VK_HOME:
    case VK_END:
      if (ctrl && active) {
        CommitEditor();
        if (key == VK_HOME) {
          ds->First();
        } else {
          ds->Last();
        }
      } else if (!editor_mode_) {
        // Home searches forward from before the first column, End backward from past the last, so
        // hidden columns at either edge are skipped.
        const int c = next_visible(key == VK_HOME ? -1 : ColumnCount(), key == VK_HOME);
        if (c >= 0) SetSelectedIndex(c);
      }
      key = 0;
      return;
    case VK_LEFT:
    case VK_RIGHT:
      // With the editor open the arrows are used up but move neither the caret nor the column.
      if (!editor_mode_) {
        const int c = next_visible(selected_index_, key == VK_RIGHT);
        if (c >= 0) SetSelectedIndex(c);
      }
      key = 0;
      return;
    case VK_INSERT:
      if (shift == 0 && can_edit()) {
        CommitEditor();
        ds->Insert();
      }
      key = 0;
      return;
    case VK_ESCAPE:
      // With nothing to cancel, Escape keeps its value so that the form can act on it.
      if (editor_mode_ || is_editing(ds)) {
        cancel_key();
        key = 0;
      }
      return;
    case VK_DELETE:
      if (ctrl && active) {
        delete_key();
        key = 0;
      }
      return;
    case VK_RETURN:
      if (active) {
        CommitEditor();
        // An untouched new row is not posted and stays open for typing.
        if (is_editing(ds) && ds->Modified()) ds->Post();
      }
      key = 0;
      return;
    case kSearchKey:
      if (shift == 0 && selected_index_ >= 0 && selected_index_ < ColumnCount() &&
          Columns(selected_index_).ButtonStyle() == TColumnButtonStyle::cbsEllipsis) {
        ClickEditButton();
        key = 0;
      }
      return;
    case VK_F2:  // the editor opens on the cell's text
      // The cell is checked before the edit starts, so F2 on a read-only cell does not put the
      // record in edit mode.
      if (cell_editable() && !editor_mode_ && ensure_editing()) {
        open_editor_on_field();
        editor_modified_ = false;
        Changed(TProp::Text);
      }
      key = 0;
      return;
    default:
      return;
  }
}

void TDBGrid::SelectCell(int row, int col) {
  TDataSet* ds = DataSet();
  if (col >= 0 && col < ColumnCount() && col != selected_index_) {
    SetSelectedIndex(col);
    // The exit handler may have kept or changed the column; the row then stays as well.
    if (selected_index_ != col) return;
  }
  if (ds == nullptr || !ds->Active() || row < 0 || row >= ds->RecordCount() || row == Row()) return;
  CommitEditor();
  if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) {
    // The untouched new row goes away first; the rows after it move up by one.
    const int current = Row();
    ds->Cancel();
    if (row > current) --row;
  }
  ds->SetRecNo(row + 1);  // posts a pending edit; a refused post keeps the row
}

void TDBGrid::ClickEditButton() {
  if (selected_index_ < 0 || selected_index_ >= ColumnCount()) return;
  if (Columns(selected_index_).ButtonStyle() != TColumnButtonStyle::cbsEllipsis) return;
  if (OnEditButtonClick) OnEditButtonClick(*this);
}

void TDBGrid::DblClick() {
  if (OnDblClick) OnDblClick(*this);
}

void TDBGrid::TitleClick(int col) {
  if (col < 0 || col >= ColumnCount()) return;
  if (OnTitleClick) OnTitleClick(Columns(col));
}

void TDBGrid::FocusLost() {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active()) {
    close_editor();
    return;
  }
  // Text still in the editor has not reached the record, so Modified() alone would take a row
  // being typed in for untouched.
  const bool untouched_new = ds->State() == TDataSetState::dsInsert && !ds->Modified() && !editor_modified_;
  if ((options_ & dgCancelOnExit) != 0 && untouched_new) {
    close_editor();
    ds->Cancel();
    return;
  }
  CommitEditor();
}

void TDBGrid::FocusLeaving() { FocusLost(); }

// ---- TDBGrid: drawing -------------------------------------------------------------------

TCanvas& TDBGrid::Canvas() {
  // The canvas exists only while DrawCell() runs, in practice for the OnDrawColumnCell handler.
  if (draw_canvas_ == nullptr) throw EInvalidOperation("Canvas do grid fora do desenho de uma célula");
  return *draw_canvas_;
}

void TDBGrid::DrawCell(TCanvas& canvas, int row, int col, const TRect& rect, TGridDrawState state) {
  if (col < 0 || col >= ColumnCount()) return;
  // The previous values come back even after an exception, and a cell drawn from within another
  // one's handler does not leave the outer one without its canvas.
  const ScopeExit restore([this, previous_canvas = draw_canvas_, previous_row = draw_row_] {
    draw_canvas_ = previous_canvas;
    draw_row_ = previous_row;
  });
  draw_canvas_ = &canvas;
  draw_row_ = row;
  // Set for each cell, because the one before may have left the highlight colours or a handler's
  // own on the canvas.
  canvas.Font = Font();
  canvas.Brush.Color = Color();
  // The handler reads the data set's current record: show it the row being drawn.
  if (OnDrawColumnCell) {
    if (TDataSet* ds = DataSet()) {
      const TDataSet::TDisplayRowScope shown(*ds, row);
      OnDrawColumnCell(*this, rect, col, Columns(col), state);
    } else {
      OnDrawColumnCell(*this, rect, col, Columns(col), state);
    }
    return;
  }
  // The default drawing gets its text by row number, so it needs no change of the displayed
  // record.
  DefaultDrawColumnCell(canvas, rect, col, state);
}

void TDBGrid::DefaultDrawColumnCell(TCanvas& canvas, const TRect& rect, int col, TGridDrawState state) {
  if (col < 0 || col >= ColumnCount()) return;
  const bool selected = (state & gdSelected) != 0;
  if (selected) {
    canvas.Brush.Color = clHighlight;
    canvas.Font.Color = clHighlightText;
  }
  canvas.FillRect(rect);
  // Outside DrawCell(), with no row being drawn, the current row is used.
  const int row = draw_row_ >= 0 ? draw_row_ : Row();
  const std::string text = CellText(row, col);
  int x = rect.Left + 2;
  // In a cell from 10 to 110 with text 40 wide, right alignment starts at 110 - 2 - 40 = 68 and
  // centring at 10 + (100 - 40) / 2 = 40.
  switch (Columns(col).Alignment()) {
    case TAlignment::taRightJustify:
      x = rect.Right - 2 - canvas.TextWidth(text);
      break;
    case TAlignment::taCenter:
      x = rect.Left + (rect.Width() - canvas.TextWidth(text)) / 2;
      break;
    case TAlignment::taLeftJustify:
      break;
  }
  canvas.TextOut(x, rect.Top + 2, text);
  // Drawn last, since the fill would paint over it.
  if ((state & gdFocused) != 0) canvas.DrawFocusRect(rect);
}

// ---- TDBGrid: data link -----------------------------------------------------------------

void TDBGrid::DataSetChanged() {
  close_editor();
  Changed(TProp::Data);
}

void TDBGrid::RecordChanged(TField* field) {
  // An editor nobody has typed in follows the field's new value; typed text is left alone.
  if (editor_mode_ && !editor_modified_ && (field == nullptr || field == SelectedField())) {
    open_editor_on_field();
  }
  Changed(TProp::Data);
}

void TDBGrid::DataSetScrolled() {
  close_editor();
  Changed(TProp::Selection);
}

void TDBGrid::StateChanged() {
  const TDataSet* ds = DataSet();
  // A post or cancel ends the edit, and the editor must not outlive it.
  if (!is_editing(ds)) close_editor();
  const bool inserting = ds != nullptr && ds->State() == TDataSetState::dsInsert;
  // Acts only on the change into insert mode, which inserting_ remembers between calls; later
  // notifications for the same new row must not pull the user back to its first column.
  if (inserting && !inserting_ && !typing_new_row_) {
    // A new row is typed from its start: its first editable column, without column events
    // (no column was worked in yet).
    for (int c = 0; c < ColumnCount(); ++c) {
      const TColumn& column = Columns(c);
      const TField* field = column.Field();
      if (!column.Visible() || column.ReadOnly() || field == nullptr || !field->Visible() || field->ReadOnly()) continue;
      if (c != selected_index_) {
        close_editor();
        selected_index_ = c;
        Changed(TProp::Selection);
      }
      break;
    }
  }
  inserting_ = inserting;
  Changed(TProp::Data);
}

void TDBGrid::FocusControlRequested(TField& field) {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (Columns(c).Field() == &field) {
      // Pointed at by a check that failed: select the column without the column events.
      if (c != selected_index_) {
        // Unlike SetSelectedIndex(), this drops the open text instead of committing it, so it
        // cannot set off a second refusal while the first is being reported.
        close_editor();
        selected_index_ = c;
        Changed(TProp::Selection);
      }
      SetFocus();
      return;
    }
  }
}

}  // namespace vcl
