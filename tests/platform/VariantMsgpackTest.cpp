/*
 * Pins down the MessagePack form of Variant values in both directions. pack writes a Variant into
 * a byte string, unpack parses such a string and converts the result back, and hex makes bytes
 * readable in comparisons and failures. The encoding test compares exact bytes, the round trip
 * feeds pack into unpack, and the remaining tests hand-write input that pack would not produce, to
 * check float 32 and the refusals.
 */
#include "platform/VariantMsgpack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Exceptions.h"

using namespace vcl;

namespace {

std::string pack(const Variant& v) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  PackVariant(pk, v);
  // The size is passed along because packed data may contain zero bytes, which would end a plain C
  // string early.
  return std::string(buf.data(), buf.size());
}

Variant unpack(const std::string& bytes) {
  // The handle owns the memory behind h.get(), so it must live until the conversion returns.
  const msgpack::object_handle h = msgpack::unpack(bytes.data(), bytes.size());
  return VariantFromObject(h.get());
}

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned, otherwise 0xc7 could become a negative index into the digits.
  for (const unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

// The exact bytes are the contract with clients written in other languages.
TEST(VariantMsgpack, EncodesEachKindAsDocumented) {
  struct Case {
    Variant value;
    const char* bytes;
  };
  const Case cases[] = {
      {Variant(), "c70000"},
      {Variant(Null), "c0"},
      {Variant(true), "c3"},
      {Variant(-1), "ff"},
      {Variant(300), "cd012c"},
      {Variant(1.5), "cb3ff8000000000000"},
      {Variant(2.0), "cb4000000000000000"},  // integral, still a float 64
      {Variant(18446744073709551616.0), "cb43f0000000000000"},
      {Variant("ação"), "a661c3a7c3a36f"},
      {Variant(TDateTime{2.0}), "d7014000000000000000"},
      {VarArrayOf({1, Variant(Null)}), "9201c0"},
      {Variant(Bytes{1, 2}), "c4020102"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(pack(c.value)), c.bytes) << c.value.TypeName();
}

TEST(VariantMsgpack, RoundTripsNestedValues) {
  const Variant v = VarArrayOf({Variant(), Variant(Null), false,
                                std::numeric_limits<long long>::min(), -0.25, "",
                                Variant(TDateTime{45000.75}), VarArrayOf({VarArrayOf({})}),
                                Variant(Bytes{})});
  const Variant back = unpack(pack(v));
  ASSERT_EQ(back.ArrayLength(), v.ArrayLength());
  // Only the kinds are compared for every element; the values that could lose range or precision
  // are checked separately below.
  for (std::size_t i = 0; i < v.ArrayLength(); ++i)
    EXPECT_EQ(back[i].Type(), v[i].Type()) << i;
  EXPECT_TRUE(back[0].IsEmpty());
  EXPECT_EQ(back[3].AsInteger(), std::numeric_limits<long long>::min());
  EXPECT_EQ(back[6].AsDate().value, 45000.75);
  EXPECT_EQ(back[7][0].ArrayLength(), 0u);
}

TEST(VariantMsgpack, Float32DecodesAsDouble) {
  const Variant v = unpack(std::string("\xca\x3f\xc0\x00\x00", 5));
  EXPECT_EQ(v.Type(), VarType::Double);
  EXPECT_EQ(v.AsDouble(), 1.5);
}

TEST(VariantMsgpack, RefusesWhatIsNotAVariant) {
  const std::string cases[] = {
      std::string("\x81\xa1k\x01", 4),                 // map
      std::string("\xd4\x05\x00", 3),                  // unknown ext type
      std::string("\xd4\x00\x00", 3),                  // Empty with data
      std::string("\xd6\x01\x00\x00\x00\x00", 6),      // date of 4 bytes
      std::string("\xcf\xff\xff\xff\xff\xff\xff\xff\xff", 9),  // beyond int64
  };
  for (const std::string& c : cases) EXPECT_THROW(unpack(c), EConvertError) << hex(c);
}

TEST(VariantMsgpack, RefusesNestingBeyondTheLimit) {
  // Each 0x91 opens an array of one element and 0xc0 is the nil inside the innermost, so the depth
  // equals the number of 0x91 bytes.
  std::string deep(kMaxVariantDepth + 1, '\x91');
  deep += '\xc0';
  EXPECT_THROW(unpack(deep), EConvertError);
  std::string ok(kMaxVariantDepth, '\x91');
  ok += '\xc0';
  EXPECT_NO_THROW(unpack(ok));
}

TEST(VariantMsgpack, UntrustedLimitStopsHugeClaims) {
  // An array header claiming 4 billion elements in five bytes.
  const std::string bytes("\xdd\xff\xff\xff\xff", 5);
  EXPECT_ANY_THROW(msgpack::unpack(bytes.data(), bytes.size(), nullptr, nullptr,
                                   UntrustedUnpackLimit(bytes.size())));
}
