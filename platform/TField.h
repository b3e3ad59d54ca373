#pragma once
// A column of a data set as screens and data-aware controls see it: value, conversions, display.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DataPacket.h"
#include "platform/Variant.h"

namespace vcl {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TDataSet;
class TField;
using TFieldNotifyEvent = std::function<void(TField&)>;

// Fields are owned by their data set and created by it (TClientDataSet::AddField, or from a
// packet); a TField& stays valid as long as its data set lives. A field that a later packet
// no longer carries is detached: it reads Null and refuses writes.
//
// Text longer than Size is truncated on write (to Size characters, not bytes), as the VCL does.
class TField {
 public:
  TField(TDataSet& data_set, int index, TFieldDefData def);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }
  int Index() const { return index_; }  // -1 once detached
  TDataSet& DataSet() const { return *data_set_; }

  std::string DisplayLabel() const;  // the field name until set
  void SetDisplayLabel(std::string label) { label_ = std::move(label); }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  std::string EditMask() const { return edit_mask_; }
  void SetEditMask(std::string mask) { edit_mask_ = std::move(mask); }
  TAlignment Alignment() const { return alignment_; }  // numbers right-justified by default
  void SetAlignment(TAlignment a) { alignment_ = a; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }

  // The value of the current record (the edit buffer while editing); Null when there is none.
  Variant Value() const;
  // Needs dsEdit/dsInsert: EDatabaseError "Data set não está em modo de edição ou inserção".
  // The value is converted to the field's type (EConvertError when it cannot be).
  void SetValue(const Variant& value);
  // The value as loaded or last merged; Null for an inserted row.
  Variant OldValue() const;
  bool IsNull() const;
  void Clear() { SetValue(Variant(Null)); }

  std::string AsString() const;  // Null -> ""
  void SetAsString(const std::string& text);
  double AsFloat() const;  // Null -> 0
  void SetAsFloat(double v) { SetValue(Variant(v)); }
  std::int64_t AsInteger() const;
  void SetAsInteger(std::int64_t v) { SetValue(Variant(static_cast<long long>(v))); }
  bool AsBoolean() const;
  void SetAsBoolean(bool v) { SetValue(Variant(v)); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime v) { SetValue(Variant(v)); }

  // What a grid shows: text through FormatMaskText(EditMask) when a mask is set, numbers with
  // the session's decimal separator, dates as dd/mm/yyyy.
  std::string DisplayText() const;
  std::string DisplayTextOf(const Variant& value) const;  // same, for any value of this field
  // The text to edit. SetText("") on a non-text field sets Null; numbers are read with the
  // session's decimal separator: EConvertError "'x' não é um valor numérico válido.".
  std::string Text() const;
  void SetText(const std::string& text);

  // Asks every control linked to the data set to focus the control that shows this field.
  void FocusControl();

  // OnValidate runs before a new value is stored (a raise refuses it), OnChange after.
  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

 private:
  friend class TDataSet;
  friend class TClientDataSet;
  Variant coerce(const Variant& value) const;
  Variant sized(std::string text) const;  // a text cut to the field's size

  TDataSet* data_set_;
  int index_;
  TFieldDefData def_;
  std::string label_;
  bool visible_ = true;
  std::string edit_mask_;
  TAlignment alignment_;
  bool read_only_ = false;
};

}  // namespace vcl
