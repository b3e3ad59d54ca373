/*
 * Exercises the packet codec from both ends: packets encoded and read back must keep their fields,
 * rows and change log, and byte streams that are cut short or malformed must be refused with an
 * EDatabaseError. Well-formed input starts from sample(), while Raw writes MessagePack by hand for
 * layouts the encoder does not produce. Two small wrappers, one around DecodePacket and one around
 * TPacketScanner, turn a refusal into its message text, with an empty string meaning the packet
 * was accepted. A single table of malformed packets feeds both readers, so the decoder and the
 * scanner are held to the same error texts.
 */
#include "platform/DataPacket.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "platform/Exceptions.h"
#include "platform/PacketScanner.h"
#include "platform/VariantMsgpack.h"

using namespace vcl;

namespace {

// Has one column of each field type, in an order the tests rely on by index: 2 is the float, 3 the
// integer, 4 the date. The first row fills every cell and the second is null after its first, so
// both typed and null cells pass through the codec.
TDataPacket sample() {
  TDataPacket p;
  p.Fields = {{"CDITFORPRECO", TFieldType::String, 3},
              {"IDMARCADO", TFieldType::FixedChar, 1},
              {"VRPEFORMPREC", TFieldType::Float, 0},
              {"NRTIPOCUSTO", TFieldType::Integer, 0},
              {"DTVALIDADE", TFieldType::Date, 0},
              {"BOATIVO", TFieldType::Boolean, 0}};
  p.Rows = {{"001", "S", 12.5, 7, TDateTime{45000}, true},
            {"002", Variant(Null), Variant(Null), Variant(Null), Variant(Null), Variant(Null)}};
  return p;
}

// Builds raw packets the encoder would never write.
struct Raw {
  // pk keeps a reference to buf, so buf is declared first and is destroyed last.
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk{buf};
  // MessagePack strings are a length header followed by the bytes. Nothing is validated here,
  // which lets a case write text that is not UTF-8.
  void str(std::string_view s) {
    pk.pack_str(static_cast<std::uint32_t>(s.size()));
    pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
  }
  // A field travels as a three-element array of name, type name and size. The type is passed as
  // text so that a case can name one that does not exist.
  void field(std::string_view name, std::string_view type, int size) {
    pk.pack_array(3);
    str(name);
    str(type);
    pk.pack(size);
  }
  // pack_double would write 4.0 as the integer 4.
  void f64(double d) {
    // PackVariant gets a packer of its own, and the finished bytes are then appended to buf. They
    // count as one element of whichever array or map is open in pk.
    msgpack::sbuffer one;
    msgpack::packer<msgpack::sbuffer> p(one);
    PackVariant(p, Variant(d));
    buf.write(one.data(), one.size());
  }
  // Copies the buffer, so the result does not depend on this Raw staying alive.
  Bytes bytes() const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf.data());
    return Bytes(p, p + buf.size());
  }
};

// Returns the refusal text, or "" when the packet decodes. Only EDatabaseError is caught, so any
// other exception type escapes and fails the calling test.
std::string decode_error(const Bytes& b) {
  try {
    DecodePacket(b);
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(DataPacket, RoundTripsFieldsRowsAndChanges) {
  TDataPacket p = sample();
  p.IsDelta = true;
  // An insert has no original row and a delete has no current one. The modification goes from row
  // "002" to row "001", so swapping its two sides in transit would show in the checks below.
  p.Changes = {{TUpdateKind::Inserted, {}, p.Rows[0]},
               {TUpdateKind::Modified, p.Rows[1], p.Rows[0]},
               {TUpdateKind::Deleted, p.Rows[1], {}}};
  const TDataPacket back = PacketFromVariant(PacketToVariant(p));
  EXPECT_EQ(back.Fields, p.Fields);
  ASSERT_EQ(back.Rows.size(), 2u);
  EXPECT_EQ(back.Rows[0][0].AsString(), "001");
  EXPECT_EQ(back.Rows[0][2].Type(), VarType::Double);
  EXPECT_EQ(back.Rows[0][3].Type(), VarType::Integer);
  EXPECT_EQ(back.Rows[0][4].Type(), VarType::Date);
  EXPECT_EQ(back.Rows[0][5].Type(), VarType::Boolean);
  // Starts at 1 because the first cell of this row holds "002"; the others were null.
  for (std::size_t c = 1; c < back.Rows[1].size(); ++c) EXPECT_TRUE(back.Rows[1][c].IsNull()) << c;
  ASSERT_TRUE(back.IsDelta);
  ASSERT_EQ(back.Changes.size(), 3u);
  EXPECT_EQ(back.Changes[0].Kind, TUpdateKind::Inserted);
  EXPECT_TRUE(back.Changes[0].Original.empty());
  EXPECT_EQ(back.Changes[1].Kind, TUpdateKind::Modified);
  EXPECT_EQ(back.Changes[1].Original[0].AsString(), "002");
  EXPECT_EQ(back.Changes[1].Current[0].AsString(), "001");
  EXPECT_EQ(back.Changes[2].Kind, TUpdateKind::Deleted);
  EXPECT_TRUE(back.Changes[2].Current.empty());
  // Lookup ignores case: the lower-case name finds VRPEFORMPREC at index 2. An absent name gives
  // -1.
  EXPECT_EQ(back.FieldIndex("vrpeformprec"), 2);
  EXPECT_EQ(back.FieldIndex("NADA"), -1);
}

TEST(DataPacket, PlainPacketHasNoChangesKey) {
  const TDataPacket back = DecodePacket(EncodePacket(sample()));
  EXPECT_FALSE(back.IsDelta);
  EXPECT_TRUE(back.Changes.empty());
}

// Lossless conversions a server may send: integral numbers for floats and back, 0/1 for booleans.
TEST(DataPacket, ConvertsCompatibleCellsToTheFieldType) {
  Raw r;
  r.pk.pack_map(2);
  r.str("fields");
  r.pk.pack_array(4);
  r.field("F", "float", 0);
  r.field("I", "integer", 0);
  r.field("D", "date", 0);
  r.field("B", "boolean", 0);
  r.str("rows");
  r.pk.pack_array(1);
  r.pk.pack_array(4);
  // Each cell arrives in a different wire type from its column: integer 3 for the float, 4.0 for
  // the integer, integer 45000 for the date and integer 1 for the boolean.
  r.pk.pack(3);
  r.f64(4.0);
  r.pk.pack(45000);
  r.pk.pack(1);
  const TDataPacket p = DecodePacket(r.bytes());
  EXPECT_EQ(p.Rows[0][0].Type(), VarType::Double);
  EXPECT_EQ(p.Rows[0][1].Type(), VarType::Integer);
  EXPECT_EQ(p.Rows[0][1].AsInteger(), 4);
  EXPECT_EQ(p.Rows[0][2].Type(), VarType::Date);
  EXPECT_EQ(p.Rows[0][3].Type(), VarType::Boolean);
}

TEST(DataPacket, RefusesEveryTruncation) {
  TDataPacket p = sample();
  p.IsDelta = true;
  p.Changes = {{TUpdateKind::Modified, p.Rows[0], p.Rows[1]}};
  const Bytes full = EncodePacket(p);
  // Covers every proper prefix, from the empty input at n = 0 to the packet lacking its last byte.
  // rfind with position 0 matches only at the start, so the message has to begin with the prefix.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const std::string msg = decode_error(Bytes(full.begin(), full.begin() + n));
    EXPECT_EQ(msg.rfind("Pacote de dados inválido: ", 0), 0u) << "length " << n << ": " << msg;
  }
  Bytes extra = full;
  // 0xc0 is MessagePack nil, a complete value in itself, so the refusal is about bytes left after
  // the packet and not about a broken one.
  extra.push_back(0xc0);
  EXPECT_NE(decode_error(extra).find("sobrando"), std::string::npos);
}

// One refused packet: build writes it into an empty Raw, and expected is a fragment that must
// appear in the error text. build is a plain function pointer, so the lambdas in the table cannot
// capture anything.
struct MalformedCase {
  const char* name;
  void (*build)(Raw&);
  const char* expected;
  bool change_log = false;  // a fault inside the change log, which a row scanner never reads
};

const std::vector<MalformedCase>& malformed_cases() {
  // Built on first use and kept for the whole run, so the returned reference stays valid for both
  // tests that loop over it.
  static const std::vector<MalformedCase> cases = {
      {"not a map", [](Raw& r) { r.pk.pack_array(0); }, "não é um mapa"},
      {"no rows",
       [](Raw& r) {
         r.pk.pack_map(1);
         r.str("fields");
         r.pk.pack_array(0);
       },
       "falta \"rows\""},
      {"text cell not UTF-8",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("A", "string", 1);
         r.str("rows");
         r.pk.pack_array(1);
         r.pk.pack_array(1);
         r.str("\xc3\x28");  // a lead byte without its continuation
       },
       "não é texto UTF-8 válido"},
      {"unknown type",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("A", "money", 0);
         r.str("rows");
         r.pk.pack_array(0);
       },
       "tipo de campo desconhecido 'money'"},
      {"wrong row width",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("A", "string", 5);
         r.str("rows");
         r.pk.pack_array(1);
         // Two cells against one declared field. Row numbers in the messages count from 1, hence
         // "linha 1" for the first row.
         r.pk.pack_array(2);
         r.str("x");
         r.str("y");
       },
       "linha 1 tem 2 valores, esperados 1"},
      {"cell of the wrong type",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("A", "integer", 0);
         r.str("rows");
         r.pk.pack_array(1);
         r.pk.pack_array(1);
         r.str("x");
       },
       "campo 'A' na linha 1 não é do tipo integer"},
      {"duplicate field",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(2);
         r.field("A", "string", 1);
         // Field names that differ only in case are duplicates, in keeping with the
         // case-insensitive FieldIndex. The message quotes the second spelling.
         r.field("a", "string", 1);
         r.str("rows");
         r.pk.pack_array(0);
       },
       "campo 'a' repetido"},
      {"insert with original values",
       [](Raw& r) {
         r.pk.pack_map(3);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("A", "string", 1);
         r.str("rows");
         r.pk.pack_array(0);
         r.str("changes");
         r.pk.pack_array(1);
         r.pk.pack_array(3);
         r.str("I");
         // A change is an array of kind, original cells and current cells. An insert must leave
         // the original list empty, and here it holds "x".
         r.pk.pack_array(1);
         r.str("x");
         r.pk.pack_array(1);
         r.str("y");
       },
       "(I) com valores originais", true},
      {"unknown change kind",
       [](Raw& r) {
         r.pk.pack_map(3);
         r.str("fields");
         r.pk.pack_array(0);
         r.str("rows");
         r.pk.pack_array(0);
         r.str("changes");
         r.pk.pack_array(1);
         r.pk.pack_array(3);
         r.str("X");
         r.pk.pack_array(0);
         r.pk.pack_array(0);
       },
       "tipo desconhecido 'X'", true},
      {"repeated key",
       [](Raw& r) {
         r.pk.pack_map(3);
         r.str("fields");
         r.pk.pack_array(0);
         r.str("rows");
         r.pk.pack_array(0);
         r.str("rows");
         // Both "rows" arrays are empty, so the repetition alone is enough for a refusal.
         r.pk.pack_array(0);
       },
       "chave \"rows\" repetida"},
      {"a cell that is an array",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("A", "string", 5);
         r.str("rows");
         r.pk.pack_array(1);
         r.pk.pack_array(1);
         r.pk.pack_array(0);
       },
       "campo 'A' na linha 1 não é do tipo string"},
      {"rows before their fields, a bad cell in the second",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("rows");
         r.pk.pack_array(2);
         // The column types are still unknown when these rows go by. Once "fields" declares an
         // integer, 1 fits but true does not, and the error must still point at the second row.
         r.pk.pack_array(1);
         r.pk.pack(1);
         r.pk.pack_array(1);
         r.pk.pack(true);
         r.str("fields");
         r.pk.pack_array(1);
         r.field("N", "integer", 0);
       },
       "campo 'N' na linha 2 não é do tipo integer"},
      {"nesting too deep under an unknown key",
       [](Raw& r) {
         r.pk.pack_map(3);
         r.str("fields");
         r.pk.pack_array(0);
         r.str("rows");
         r.pk.pack_array(0);
         r.str("later");
         // Eight arrays, each holding the next, with a nil in the innermost. An unknown key is
         // otherwise tolerated, so the depth of its value is what gets this packet refused.
         for (int i = 0; i < 8; ++i) r.pk.pack_array(1);
         r.pk.pack_nil();
       },
       "aninhamento excessivo"},
      {"huge claimed array",
       [](Raw& r) {
         r.pk.pack_map(2);
         r.str("fields");
         r.pk.pack_array(0);
         r.str("rows");
         // Only the array header is written, claiming 0xfffffff0 rows with no bytes behind it. The
         // reader has to answer with its own error: a std::bad_alloc from reserving that much
         // would escape the catch and fail the test.
         r.pk.pack_array(0xfffffff0u);
       },
       "Pacote de dados inválido"},
  };
  return cases;
}

TEST(DataPacket, RefusesMalformedStructure) {
  for (const MalformedCase& c : malformed_cases()) {
    Raw r;
    c.build(r);
    const std::string msg = decode_error(r.bytes());
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.name << ": " << msg;
    EXPECT_EQ(msg.rfind("Pacote de dados inválido: ", 0), 0u) << c.name;
  }
}

// Keys in any order: rows and changes that come before the fields are read once they are known.
TEST(DataPacket, ReadsRowsAndChangesBeforeTheirFields) {
  Raw r;
  r.pk.pack_map(4);
  r.str("changes");
  // This delete holds its original cells, "y" and integer 2, and an empty current list. The 2 can
  // become 2.0 only after "fields" shows that B is a float.
  r.pk.pack_array(1);
  r.pk.pack_array(3);
  r.str("D");
  r.pk.pack_array(2);
  r.str("y");
  r.pk.pack(2);
  r.pk.pack_array(0);
  r.str("rows");
  r.pk.pack_array(1);
  r.pk.pack_array(2);
  r.str("x");
  r.pk.pack(1);
  r.str("later");
  r.pk.pack_map(1);
  r.str("k");
  r.pk.pack_array(0);
  r.str("fields");
  r.pk.pack_array(2);
  r.field("A", "string", 1);
  r.field("B", "float", 0);
  const TDataPacket p = DecodePacket(r.bytes());
  ASSERT_EQ(p.Fields.size(), 2u);
  EXPECT_EQ(p.Rows, (std::vector<PacketRow>{{"x", 1.0}}));
  EXPECT_EQ(p.Rows[0][1].Type(), VarType::Double);
  // The packet carries no separate delta flag; having a "changes" key is what sets IsDelta.
  EXPECT_TRUE(p.IsDelta);
  ASSERT_EQ(p.Changes.size(), 1u);
  EXPECT_EQ(p.Changes[0].Kind, TUpdateKind::Deleted);
  EXPECT_EQ(p.Changes[0].Original, (PacketRow{"y", 2.0}));

}

TEST(DataPacket, EncoderRefusesRowsThatWouldNotReadBack) {
  TDataPacket p = sample();
  // Text in the integer column, which the decoder would refuse on the way back.
  p.Rows[0][3] = Variant("sete");
  EXPECT_THROW(EncodePacket(p), EDatabaseError);
  // Starts again from a good packet, so the second refusal can come only from the row having five
  // cells for six fields.
  p = sample();
  p.Rows[1].pop_back();
  EXPECT_THROW(EncodePacket(p), EDatabaseError);
}

TEST(DataPacket, PacketFromVariantNamesWhatItGot) {
  try {
    PacketFromVariant(Variant(Null));
    // Reached only if no exception was thrown; without it, accepting a null variant would pass
    // unnoticed.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Null"), std::string::npos);
  }
}

TEST(DataPacket, FieldTypeNames) {
  for (const TFieldType t : {TFieldType::String, TFieldType::FixedChar, TFieldType::Float,
                             TFieldType::Integer, TFieldType::Date, TFieldType::Boolean})
    EXPECT_EQ(FieldTypeFromName(FieldTypeName(t)), t);
  // Type names are matched exactly, unlike field names: "string" is the accepted spelling.
  EXPECT_THROW(FieldTypeFromName("String"), EDatabaseError);
}

namespace {

// Every row of the packet through the scanner, cells as variants; the scanner's error text when
// it refuses the packet.
std::string scan(const Bytes& b, std::vector<VariantArray>* rows = nullptr) {
  try {
    // Constructed inside the try, so a refusal while opening the packet and one raised later by
    // Next() are both returned as text.
    TPacketScanner scanner(b);
    while (scanner.Next()) {
      VariantArray row;
      for (std::size_t c = 0; c < scanner.Cells().size(); ++c) {
        const TPacketCell& cell = scanner.Cells()[c];
        switch (cell.kind) {
          case TPacketCell::Kind::Null: row.emplace_back(Null); break;
          case TPacketCell::Kind::Text: row.emplace_back(cell.text); break;
          case TPacketCell::Kind::Boolean: row.emplace_back(cell.boolean); break;
          case TPacketCell::Kind::Number: row.emplace_back(cell.number); break;
        }
      }
      // Rows are appended to the caller's vector, and those read before an error stay in it.
      if (rows != nullptr) rows->push_back(std::move(row));
    }
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(PacketScanner, ReadsWhatTheDecoderReads) {
  TDataPacket p = sample();
  p.IsDelta = true;
  p.Changes = {{TUpdateKind::Modified, p.Rows[0], p.Rows[1]}};
  std::vector<VariantArray> rows;
  ASSERT_EQ(scan(EncodePacket(p), &rows), "");
  ASSERT_EQ(rows.size(), 2u);  // current rows only, the change log left aside
  // The scanner has a single number kind, so the integer 7 and the date 45000 come out as plain
  // numbers instead of the typed variants the decoder gives.
  EXPECT_EQ(rows[0], (VariantArray{"001", "S", 12.5, 7.0, 45000.0, true}));
  EXPECT_EQ(rows[1][0], Variant("002"));
  EXPECT_TRUE(rows[1][1].IsNull());
  const TPacketScanner scanner(EncodePacket(p));
  // Fields and row count are available straight after construction, before any call to Next().
  EXPECT_EQ(scanner.FieldIndex("vrpeformprec"), 2);
  EXPECT_EQ(scanner.FieldIndex("NADA"), -1);
  EXPECT_EQ(scanner.RowCount(), 2u);

  // Rows before fields, an unknown key and a 32-bit float are a packet like any other.
  Raw r;
  r.pk.pack_map(3);
  r.str("rows");
  r.pk.pack_array(1);
  r.pk.pack_array(2);
  r.str("x");
  r.pk.pack(1.5f);
  r.str("later");
  r.pk.pack_array(1);
  r.pk.pack_array(0);
  r.str("fields");
  r.pk.pack_array(2);
  r.field("A", "string", 1);
  r.field("B", "float", 0);
  // scan() appends, so the rows of the first packet have to go before the vector is used again.
  rows.clear();
  ASSERT_EQ(scan(r.bytes(), &rows), "");
  EXPECT_EQ(rows, (std::vector<VariantArray>{{"x", 1.5}}));
}

TEST(PacketScanner, RefusesWhatTheDecoderRefuses) {
  TDataPacket p = sample();
  const Bytes full = EncodePacket(p);
  for (std::size_t n = 0; n < full.size(); ++n) {
    EXPECT_EQ(scan(Bytes(full.begin(), full.begin() + n)).rfind("Pacote de dados inválido: ", 0), 0u)
        << "length " << n;
  }
  Bytes extra = full;
  extra.push_back(0xc0);
  EXPECT_NE(scan(extra).find("sobrando"), std::string::npos);
  for (const MalformedCase& c : malformed_cases()) {
    // The scanner passes over the change log without checking it, so it would not report these
    // faults.
    if (c.change_log) continue;
    Raw r;
    c.build(r);
    const std::string msg = scan(r.bytes());
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.name << ": " << msg;
  }
}
