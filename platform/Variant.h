#pragma once
// A tagged value as automation variants are: the currency of server calls and packets.

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vcl {

enum class VarType { Empty, Null, Boolean, Integer, Double, String, Date, Array, Bytes };

// Days since 1899-12-30; the time of day is the fraction.
struct TDateTime {
  double value = 0.0;
  friend auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

using Bytes = std::vector<std::uint8_t>;

class Variant;
using VariantArray = std::vector<Variant>;

struct NullTag {};
inline constexpr NullTag Null{};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(NullTag) : value_(NullValue{}) {}
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(long v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(long long v) : value_(static_cast<std::int64_t>(v)) {}
  Variant(double v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::in_place_type<std::string>, v) {}
  Variant(const char* v) : value_(std::in_place_type<std::string>, v) {}
  Variant(TDateTime v) : value_(v) {}
  Variant(VariantArray v);
  Variant(Bytes v) : value_(std::move(v)) {}

  VarType Type() const { return static_cast<VarType>(value_.index()); }
  bool IsEmpty() const { return Type() == VarType::Empty; }
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsArray() const { return Type() == VarType::Array; }

  // Conversions as automation variants do them; failures raise EConvertError.
  bool AsBoolean() const;
  std::int64_t AsInteger() const;
  double AsDouble() const;
  std::string AsString() const;  // Null raises; Empty gives ""
  TDateTime AsDate() const;
  const VariantArray& AsArray() const;  // raises unless an array
  const std::string& AsStringRef() const;  // raises unless a String; no copy
  const Bytes& AsBytes() const;         // raises unless bytes

  // Array element access (lower bound 0); raises when not an array or out of range.
  const Variant& operator[](std::size_t index) const;
  std::size_t ArrayLength() const;

  // Automation comparison: Null equals only Null and sorts first; numbers
  // compare by value; numeric text compares as its number against a number.
  friend bool operator==(const Variant& a, const Variant& b);
  friend std::partial_ordering operator<=>(const Variant& a, const Variant& b);

  std::string TypeName() const;

 private:
  struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
  };
  // Shared so that copying a large array packet stays cheap; arrays are
  // never mutated in place.
  using ArrayPtr = std::shared_ptr<const VariantArray>;
  std::variant<std::monostate, NullValue, bool, std::int64_t, double, std::string, TDateTime,
               ArrayPtr, Bytes>
      value_;
};

bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
// True for Null or Empty.
bool VarIsClear(const Variant& v);
bool VarIsArray(const Variant& v);
// "" for Null and Empty, the text otherwise.
std::string VarToStr(const Variant& v);
Variant VarArrayOf(std::initializer_list<Variant> items);
Variant VarArrayOf(VariantArray items);

}  // namespace vcl
