/*
 * Converts tagged values from one kind to another and orders them. Each conversion switches on
 * Type(), then returns the stored value, converts it, or raises EConvertError; numeric text is
 * read and written with the session's decimal separator. Type() is the index of the stored
 * alternative, so the order of VarType and of the alternatives in value_ must stay the same. Both
 * comparison operators go through compare, which uses the same conversions, so changing how a kind
 * converts also changes equality and sorting.
 */
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace vcl {

namespace {

std::string type_name(VarType t) {
  switch (t) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Boolean: return "Boolean";
    case VarType::Integer: return "Integer";
    case VarType::Double: return "Double";
    case VarType::String: return "String";
    case VarType::Date: return "Date";
    case VarType::Array: return "Array";
    case VarType::Bytes: return "Bytes";
  }
  return "?";
}

// Being noreturn, it lets the default branches of the conversions end without returning a value.
[[noreturn]] void cannot_convert(const Variant& v, const char* to) {
  throw EConvertError("Não é possível converter o valor do tipo " + v.TypeName() + " para " + to +
                      ".");
}

// Removes spaces and tabs only. A line break stays in the text and makes both parsers below refuse
// it.
std::string trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Reads numeric text with the session's decimal separator (a point is also
// taken when the separator is not a point and no separator is present).
bool parse_double(std::string_view text, double& out) {
  std::string s = trim(text);
  if (s.empty()) return false;
  const char dec = FormatSettings().DecimalSeparator;
  if (dec != '.') {
    if (s.find(dec) != std::string::npos) {
      // With ',' as separator, "1,5" becomes "1.5" for from_chars, but "1.234,5" is refused, so
      // grouped digits are not accepted. "1.234" without a comma reads as a little over one, not
      // as a thousand.
      if (s.find('.') != std::string::npos) return false;
      for (char& c : s)
        if (c == dec) c = '.';
    }
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars accepts a leading minus but no plus, so the plus is skipped here.
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out);
  // The ptr test refuses trailing text, as in "12abc". The isfinite test refuses "inf" and "nan",
  // which from_chars would take as numbers.
  return ec == std::errc() && ptr == last && std::isfinite(out);
}

// Whole numbers only: a fraction, an exponent or a value outside 64 bits fails, and AsInteger then
// tries parse_double.
bool parse_int(std::string_view text, std::int64_t& out) {
  std::string s = trim(text);
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (*first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

std::string format_double(double d) {
  // Shortest text that reads back to the same double, with the session's separator.
  char buf[64];
  // The shortest form of a double takes at most 24 characters, so the buffer has ample room.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? ptr : buf);
  const char dec = FormatSettings().DecimalSeparator;
  // With ',' as separator 1.5 becomes "1,5", which parse_double can read back under the same
  // setting.
  for (char& c : s)
    if (c == '.') c = dec;
  return s;
}

// The kinds AsDouble converts without parsing text. Empty also converts, to 0, but compare names
// it separately.
bool is_numeric(VarType t) {
  return t == VarType::Boolean || t == VarType::Integer || t == VarType::Double ||
         t == VarType::Date;
}

}  // namespace

Variant::Variant(VariantArray v) : value_(std::make_shared<const VariantArray>(std::move(v))) {}

std::string Variant::TypeName() const { return type_name(Type()); }

// Empty is false, while Null, Date, Array and Bytes raise. Text may be one of three spellings of
// each word or a number: "0" is false, "2" is true, and "tRUE" raises.
bool Variant::AsBoolean() const {
  switch (Type()) {
    case VarType::Empty: return false;
    case VarType::Boolean: return std::get<bool>(value_);
    case VarType::Integer: return std::get<std::int64_t>(value_) != 0;
    case VarType::Double: return std::get<double>(value_) != 0.0;
    case VarType::String: {
      const std::string s = trim(std::get<std::string>(value_));
      if (s == "True" || s == "true" || s == "TRUE") return true;
      if (s == "False" || s == "false" || s == "FALSE") return false;
      double d = 0;
      if (parse_double(s, d)) return d != 0.0;
      throw EConvertError("'" + std::get<std::string>(value_) + "' não é um valor lógico válido.");
    }
    default: cannot_convert(*this, "Boolean");
  }
}

std::int64_t Variant::AsInteger() const {
  switch (Type()) {
    case VarType::Empty: return 0;
    // True is -1, as in automation, and AsDouble agrees. Code that expects 1 would get the wrong
    // sign.
    case VarType::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case VarType::Integer: return std::get<std::int64_t>(value_);
    case VarType::Double:
    case VarType::Date: {
      const double d = Type() == VarType::Double ? std::get<double>(value_)
                                                 : std::get<TDateTime>(value_).value;
      // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
      const double r = std::nearbyint(d);
      // Casting a double outside the int64 range is undefined behaviour. The limit sits a little
      // under the true maximum of about 9.22e18, and NaN and infinities are refused with it.
      if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18) cannot_convert(*this, "Integer");
      return static_cast<std::int64_t>(r);
    }
    case VarType::String: {
      std::int64_t i = 0;
      // Tried before the double because a double holds whole numbers exactly only up to 2^53:
      // "9007199254740993" keeps its last digit this way. Text such as "2.5" takes the second
      // route and rounds to 2.
      if (parse_int(std::get<std::string>(value_), i)) return i;
      double d = 0;
      if (parse_double(std::get<std::string>(value_), d) && d > -9.2e18 && d < 9.2e18)
        return static_cast<std::int64_t>(std::nearbyint(d));
      throw EConvertError("'" + std::get<std::string>(value_) + "' não é um número inteiro válido.");
    }
    default: cannot_convert(*this, "Integer");
  }
}

double Variant::AsDouble() const {
  switch (Type()) {
    case VarType::Empty: return 0.0;
    case VarType::Boolean: return std::get<bool>(value_) ? -1.0 : 0.0;
    case VarType::Integer: return static_cast<double>(std::get<std::int64_t>(value_));
    case VarType::Double: return std::get<double>(value_);
    case VarType::Date: return std::get<TDateTime>(value_).value;
    case VarType::String: {
      double d = 0;
      if (parse_double(std::get<std::string>(value_), d)) return d;
      throw EConvertError("'" + std::get<std::string>(value_) + "' não é um número válido.");
    }
    default: cannot_convert(*this, "Double");
  }
}

std::string Variant::AsString() const {
  switch (Type()) {
    case VarType::Empty: return "";
    case VarType::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case VarType::Integer: return std::to_string(std::get<std::int64_t>(value_));
    case VarType::Double: return format_double(std::get<double>(value_));
    // A date gives its day number, not calendar text.
    case VarType::Date: return format_double(std::get<TDateTime>(value_).value);
    case VarType::String: return std::get<std::string>(value_);
    default: cannot_convert(*this, "String");
  }
}

// Text is read as a number of days, so a calendar date in text raises. Boolean raises too,
// although AsDouble would accept it.
TDateTime Variant::AsDate() const {
  switch (Type()) {
    case VarType::Date: return std::get<TDateTime>(value_);
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Double:
    case VarType::String: return TDateTime{AsDouble()};
    default: cannot_convert(*this, "Date");
  }
}

// The reference stays valid only while this Variant or a copy of it still holds the array.
const VariantArray& Variant::AsArray() const {
  if (Type() != VarType::Array) cannot_convert(*this, "Array");
  return *std::get<ArrayPtr>(value_);
}

const std::string& Variant::AsStringRef() const {
  if (Type() != VarType::String) cannot_convert(*this, "String");
  return std::get<std::string>(value_);
}

const Bytes& Variant::AsBytes() const {
  if (Type() != VarType::Bytes) cannot_convert(*this, "Bytes");
  return std::get<Bytes>(value_);
}

const Variant& Variant::operator[](std::size_t index) const {
  const VariantArray& a = AsArray();
  if (index >= a.size())
    throw EConvertError("Índice " + std::to_string(index) + " fora dos limites do array.");
  return a[index];
}

std::size_t Variant::ArrayLength() const { return AsArray().size(); }

namespace {

// The order of the tests matters. Null, Array and Bytes are settled first because AsDouble and
// AsString raise on them; what remains is Empty, text and numbers, which those calls accept. A new
// kind needs its own place in this chain.
std::partial_ordering compare(const Variant& a, const Variant& b) {
  const VarType ta = a.Type();
  const VarType tb = b.Type();
  if (ta == VarType::Null || tb == VarType::Null) {
    if (ta == tb) return std::partial_ordering::equivalent;
    return ta == VarType::Null ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  if (ta == VarType::Array || tb == VarType::Array) {
    if (ta != tb) return std::partial_ordering::unordered;
    const auto& x = a.AsArray();
    const auto& y = b.AsArray();
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
      const auto c = compare(x[i], y[i]);
      // The first pair that is not equivalent decides, an unordered pair included. If the common
      // part is equal the shorter array sorts first: [1, 2] comes before [1, 2, 0].
      if (c != std::partial_ordering::equivalent) return c;
    }
    return x.size() <=> y.size();
  }
  if (ta == VarType::Bytes || tb == VarType::Bytes) {
    if (ta != tb) return std::partial_ordering::unordered;
    return a.AsBytes() <=> b.AsBytes();
  }
  // Empty takes the other side's kind: "" against text, 0 against a number.
  if (ta == VarType::Empty && tb == VarType::Empty) return std::partial_ordering::equivalent;
  // Two texts compare byte by byte, case included, even when both look numeric: "10" sorts before
  // "9", while the number 10 sorts after "9".
  if (ta == VarType::String && tb == VarType::String)
    return a.AsStringRef().compare(b.AsStringRef()) <=> 0;
  if (ta == VarType::String && tb == VarType::Empty)
    return a.AsStringRef().empty() ? std::partial_ordering::equivalent : std::partial_ordering::greater;
  if (tb == VarType::String && ta == VarType::Empty)
    return b.AsStringRef().empty() ? std::partial_ordering::equivalent : std::partial_ordering::less;
  if (ta == VarType::String || tb == VarType::String) {
    // Number against text: as numbers when the text is numeric, else as texts.
    const Variant& text = ta == VarType::String ? a : b;
    double d = 0;
    // The number 1 equals both "1" and "+1", yet those two texts differ, so equality does not
    // carry over between mixed kinds. Text that is no number is compared with the other side's
    // text, so Boolean true equals "True".
    if (parse_double(text.AsString(), d)) {
      const double x = ta == VarType::String ? d : a.AsDouble();
      const double y = tb == VarType::String ? d : b.AsDouble();
      return x <=> y;
    }
    return a.AsString().compare(b.AsString()) <=> 0;
  }
  if (is_numeric(ta) || is_numeric(tb) || ta == VarType::Empty || tb == VarType::Empty) {
    // Two integers are compared as integers because converting to double could make different
    // values above 2^53 look equal. Other pairs go through AsDouble, where true counts as -1,
    // Empty as 0, and a NaN gives unordered.
    if (ta == VarType::Integer && tb == VarType::Integer) return a.AsInteger() <=> b.AsInteger();
    return a.AsDouble() <=> b.AsDouble();
  }
  return std::partial_ordering::unordered;
}

}  // namespace

// Unordered counts as not equal, so an array never equals a number, and a Double holding NaN does
// not equal itself.
bool operator==(const Variant& a, const Variant& b) {
  return compare(a, b) == std::partial_ordering::equivalent;
}

std::partial_ordering operator<=>(const Variant& a, const Variant& b) { return compare(a, b); }

bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsClear(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

// Null must be caught here because AsString raises on it. Arrays and bytes still raise.
std::string VarToStr(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return "";
  return v.AsString();
}

Variant VarArrayOf(std::initializer_list<Variant> items) { return Variant(VariantArray(items)); }
Variant VarArrayOf(VariantArray items) { return Variant(std::move(items)); }

}  // namespace vcl
