/*
 * Converts between the values a data set stores and the text or typed values that callers read and
 * write through a field. A field keeps no value of its own: reads go to the data set by column
 * index, which picks the row, and writes end in its set_field_value. Typed text is parsed first
 * and then takes the same coercion as a value set directly, except in text fields, which are only
 * cut to size. Parsing and display share the session's decimal separator, so a number shown can be
 * typed back.
 */
#include "platform/TField.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/DateUtils.h"
#include "platform/EditMask.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/TDataSet.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

bool is_text(TFieldType t) { return t == TFieldType::String || t == TFieldType::FixedChar; }

// General format with 15 significant digits, as a float field shows itself: 0.1 + 0.2 is "0,3".
std::string general_float(double d) {
  // Also catches negative zero, which the format below would print as "-0".
  if (d == 0.0) return "0";
  char buf[40];
  const int n = std::snprintf(buf, sizeof buf, "%.15g", d);
  std::string s(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  const char dec = FormatSettings().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = dec;
  return s;
}

std::string date_time_text(TDateTime t) {
  std::string s;
  try {
    s = DateToStr(t);
  } catch (const EConvertError&) {
    // A grid paints every cell: a day beyond the calendar shows as its number, not a raise.
    return general_float(t.value);
  }
  // The fraction of the day becomes whole seconds: 0.75 * 86400 = 64800, shown as " 18:00:00".
  const double day = std::floor(t.value);
  long long secs = std::llround((t.value - day) * 86400.0);
  // Midnight shows the date alone. So does a time less than half a second before the next
  // midnight, which rounds to 86400 and would otherwise print as 24:00:00.
  if (secs <= 0 || secs >= 86400) return s;
  char buf[16];
  std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
  return s + buf;
}

// Only the session's decimal separator is a decimal separator; no thousands separators.
bool parse_float(const std::string& text, double& out) {
  std::string s = text;
  const char dec = FormatSettings().DecimalSeparator;
  if (dec != '.') {
    // With a comma as separator, "1.5" is refused rather than read as a number, and so is
    // "1.234,5"; "1,5" becomes "1.5" for from_chars.
    if (s.find('.') != std::string::npos) return false;
    for (char& c : s)
      if (c == dec) c = '.';
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars takes a leading minus but not a plus, so the plus is skipped here.
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, out);
  // The whole text must be used up, so "12x" fails. The isfinite test is needed because from_chars
  // accepts "inf" and "nan".
  return ec == std::errc() && ptr == last && std::isfinite(out);
}

bool parse_int(const std::string& s, std::int64_t& out) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, out);
  // A number too large for 64 bits sets ec and is refused, not clamped.
  return ec == std::errc() && ptr == last;
}

bool parse_bool(const std::string& s, bool& out) {
  const std::string l = AnsiLowerCase(s);
  if (l == "true" || l == "t" || l == "sim" || l == "s" || l == "1") return out = true, true;
  if (l == "false" || l == "f" || l == "não" || l == "nao" || l == "n" || l == "0")
    return out = false, true;
  return false;
}

}  // namespace

TField::TField(TDataSet& data_set, int index, TFieldDefData def)
    : data_set_(&data_set),
      index_(index),
      def_(std::move(def)),
      alignment_(def_.DataType == TFieldType::Float || def_.DataType == TFieldType::Integer
                     ? TAlignment::taRightJustify
                     : TAlignment::taLeftJustify) {}

std::string TField::DisplayLabel() const { return label_.empty() ? def_.Name : label_; }

Variant TField::Value() const { return data_set_->current_value(index_); }

Variant TField::OldValue() const { return data_set_->base_value(index_); }

bool TField::IsNull() const { return VarIsClear(Value()); }

Variant TField::sized(std::string text) const {
  // Size 0 means no limit. The byte count is a cheap first test: UTF-8 text has at least as many
  // bytes as characters, so only longer text needs the offset looked up.
  if (def_.Size > 0 && text.size() > static_cast<std::size_t>(def_.Size)) {
    const std::size_t cut = Utf8Offset(text, static_cast<std::size_t>(def_.Size));
    if (cut < text.size()) text.resize(cut);
  }
  return Variant(std::move(text));
}

Variant TField::coerce(const Variant& value) const {
  // Null stays null for every type, so clearing a field never reaches the conversions below.
  if (VarIsClear(value)) return Variant(Null);
  switch (def_.DataType) {
    case TFieldType::String:
    case TFieldType::FixedChar:
      return sized(value.Type() == VarType::String ? value.AsStringRef() : value.AsString());
    case TFieldType::Float: return Variant(value.AsDouble());
    case TFieldType::Integer: return Variant(static_cast<long long>(value.AsInteger()));
    case TFieldType::Date:
      if (value.Type() == VarType::String) return Variant(StrToDate(value.AsStringRef()));
      return Variant(value.AsDate());
    case TFieldType::Boolean: return Variant(value.AsBoolean());
  }
  return value;
}

// The coercion runs before the data set is called, so a conversion that raises leaves the record
// untouched.
void TField::SetValue(const Variant& value) { data_set_->set_field_value(*this, coerce(value)); }

std::string TField::AsString() const { return Text(); }

void TField::SetAsString(const std::string& text) { SetText(text); }

// Null reads as 0 here, and likewise as 0, false or a default date in the accessors below; only
// IsNull tells it from a stored zero.
double TField::AsFloat() const {
  const Variant v = Value();
  return VarIsClear(v) ? 0.0 : v.AsDouble();
}

std::int64_t TField::AsInteger() const {
  const Variant v = Value();
  return VarIsClear(v) ? 0 : v.AsInteger();
}

bool TField::AsBoolean() const {
  const Variant v = Value();
  return VarIsClear(v) ? false : v.AsBoolean();
}

TDateTime TField::AsDateTime() const {
  const Variant v = Value();
  return VarIsClear(v) ? TDateTime{} : v.AsDate();
}

// Takes the value as a parameter instead of reading the current record, so it can format a cell of
// any row. The edit mask applies to text fields only.
std::string TField::DisplayTextOf(const Variant& value) const {
  if (VarIsClear(value)) return "";
  switch (def_.DataType) {
    case TFieldType::String:
    case TFieldType::FixedChar: {
      const std::string s = VarToStr(value);
      return edit_mask_.empty() ? s : FormatMaskText(edit_mask_, s);
    }
    case TFieldType::Float: return general_float(value.AsDouble());
    case TFieldType::Integer: return std::to_string(value.AsInteger());
    case TFieldType::Date: return date_time_text(value.AsDate());
    case TFieldType::Boolean: return value.AsBoolean() ? "True" : "False";
  }
  return VarToStr(value);
}

std::string TField::DisplayText() const { return DisplayTextOf(Value()); }

std::string TField::Text() const {
  if (is_text(def_.DataType)) {
    // Read in place: a walk over a long list reads a text cell or two a row.
    const Variant& v = data_set_->current_ref(index_);
    // Gives text without the edit mask, unlike DisplayText. The reference lasts only until the
    // data set changes, so the result is a copy.
    return v.Type() == VarType::String ? v.AsStringRef() : VarToStr(v);
  }
  return DisplayTextOf(Value());
}

void TField::SetText(const std::string& text) {
  if (is_text(def_.DataType)) {
    // Text is kept as typed, spaces included, and an empty string is passed on as such; in the
    // other types blank text means null.
    data_set_->set_field_value(*this, sized(text));
    return;
  }
  const std::string t = Trim(text);
  if (t.empty()) {
    SetValue(Variant(Null));
    return;
  }
  switch (def_.DataType) {
    case TFieldType::Float: {
      double d = 0;
      // The message quotes the text as typed, before trimming. Raising here comes before SetValue,
      // so the field keeps its old value.
      if (!parse_float(t, d)) throw EConvertError("'" + text + "' não é um valor numérico válido.");
      SetValue(Variant(d));
      return;
    }
    case TFieldType::Integer: {
      std::int64_t i = 0;
      if (!parse_int(t, i)) throw EConvertError("'" + text + "' não é um valor inteiro válido.");
      SetValue(Variant(static_cast<long long>(i)));
      return;
    }
    case TFieldType::Date: SetValue(Variant(StrToDate(t))); return;
    case TFieldType::Boolean: {
      bool b = false;
      if (!parse_bool(t, b)) throw EConvertError("'" + text + "' não é um valor lógico válido.");
      SetValue(Variant(b));
      return;
    }
    case TFieldType::String:
    case TFieldType::FixedChar: break;
  }
}

void TField::FocusControl() { data_set_->focus_field(*this); }

}  // namespace vcl
