// Writes the seed packets of fuzz/corpus/packet/; run once by hand when the format changes:
//   make_packet_corpus fuzz/corpus/packet
#include <fstream>
#include <iostream>
#include <string>

#include "platform/DataPacket.h"

using namespace vcl;

namespace {

// The folder must exist already, since ofstream creates only the file. Binary mode keeps newline
// bytes in a packet from being translated.
void write(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: make_packet_corpus <pasta>\n";
    return 2;
  }
  const std::string dir = argv[1];
  TDataPacket items;
  items.Fields = {{"CDFILIAL", TFieldType::String, 4},     {"CDITFORPRECO", TFieldType::String, 3},
                  {"VRPEFORMPREC", TFieldType::Float, 0},  {"IDITFORPRECO", TFieldType::FixedChar, 1},
                  {"NRTIPOCUSTO", TFieldType::Integer, 0}, {"DTVALIDADE", TFieldType::Date, 0},
                  {"BOATIVO", TFieldType::Boolean, 0}};
  // Values follow the order of Fields. Between them the rows hold a null in the float, fixed char,
  // integer, date and boolean columns, a negative integer, a date with a time part (45000.5 is
  // noon) and a non-ASCII string.
  items.Rows = {{"0001", "001", 1.5, "D", 3, TDateTime{45000.5}, true},
                {"0001", "002", Variant(Null), "A", -7, Variant(Null), false},
                {"0002", "Aço", 12.25, Variant(Null), Variant(Null), TDateTime{2}, Variant(Null)}};
  write(dir, "items", EncodePacket(items));

  TDataPacket delta = items;
  delta.IsDelta = true;
  delta.Rows.clear();
  // An insert carries only the new row, a delete only the old one, and a modification both, old
  // before new.
  delta.Changes = {{TUpdateKind::Inserted, {}, items.Rows[0]},
                   {TUpdateKind::Modified, items.Rows[1], items.Rows[2]},
                   {TUpdateKind::Deleted, items.Rows[2], {}}};
  write(dir, "delta", EncodePacket(delta));

  // Fields without rows.
  TDataPacket empty;
  empty.Fields = {{"CDTIPOCUSTO", TFieldType::String, 2}};
  write(dir, "empty", EncodePacket(empty));

  const Bytes full = EncodePacket(items);
  // Keeps the first half, rounded down, so the packet breaks off early and exercises the decoder's
  // handling of short input.
  write(dir, "truncated", Bytes(full.begin(), full.begin() + static_cast<long>(full.size() / 2)));
  return 0;
}
