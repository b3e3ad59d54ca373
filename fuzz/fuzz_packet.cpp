// Feeds arbitrary bytes to the packet decoder; whatever it accepts must load into a client
// data set, survive a walk and an edit, and encode back to a packet that decodes the same. The
// row scanner must accept exactly the packets the decoder accepts (it leaves the change log
// unread, so it may accept more) and read the same number of rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/DataPacket.h"
#include "platform/Exceptions.h"
#include "platform/PacketScanner.h"
#include "platform/TClientDataSet.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void exercise(vcl::TClientDataSet& cds, const vcl::TDataPacket& packet) {
  for (cds.First(); !cds.Eof(); cds.Next()) {
    for (int i = 0; i < cds.FieldCount(); ++i) (void)cds.Fields(i).DisplayText();
  }
  if (!cds.IsEmpty() && cds.FieldCount() > 0) {
    cds.First();
    cds.Edit();
    cds.Fields(0).Clear();
    cds.Post();
    cds.Last();
    cds.Delete();
    check(vcl::PacketFromVariant(cds.Delta()).Changes.size() ==
          static_cast<std::size_t>(cds.ChangeCount()));
    cds.CancelUpdates();
    check(cds.RecordCount() == static_cast<int>(packet.Rows.size()));
  }
  (void)vcl::PacketFromVariant(cds.Data());
}

// Rows the scanner reads, or -1 when it refuses the bytes.
long long scanned_rows(const std::uint8_t* data, std::size_t size) {
  try {
    const vcl::Bytes bytes(data, data + size);
    vcl::TPacketScanner scanner(bytes);
    long long rows = 0;
    while (scanner.Next()) ++rows;
    return rows;
  } catch (const vcl::EDatabaseError&) {
    return -1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const long long scanned = scanned_rows(data, size);
  vcl::TDataPacket packet;
  try {
    packet = vcl::DecodePacket(data, size);
  } catch (const vcl::EDatabaseError&) {
    return 0;
  }
  check(scanned == static_cast<long long>(packet.Rows.size()));
  // What we accepted we must be able to write again, and read back identically.
  const vcl::Bytes again = vcl::EncodePacket(packet);
  const vcl::TDataPacket back = vcl::DecodePacket(again);
  check(back.Fields == packet.Fields);
  check(back.Rows.size() == packet.Rows.size());
  check(back.Changes.size() == packet.Changes.size());
  check(vcl::EncodePacket(back) == again);

  vcl::TClientDataSet cds;
  cds.SetData(vcl::Variant(again));
  check(cds.RecordCount() == static_cast<int>(packet.Rows.size()));
  try {
    exercise(cds, packet);
  } catch (const vcl::EConvertError&) {
    // A value with no text form (a date far out of range) may refuse to show itself.
  }

  // Declared fields in reverse order with numeric types swapped: the reordering and the
  // conversions of a persistent load. Refusing (a float that is no integer) is fine.
  vcl::TClientDataSet declared;
  for (auto f = packet.Fields.rbegin(); f != packet.Fields.rend(); ++f) {
    vcl::TFieldType t = f->DataType;
    if (t == vcl::TFieldType::Float) t = vcl::TFieldType::Integer;
    else if (t == vcl::TFieldType::Integer) t = vcl::TFieldType::Float;
    declared.AddField(f->Name, t, f->Size);
  }
  try {
    declared.SetData(vcl::Variant(again));
    check(declared.RecordCount() == static_cast<int>(packet.Rows.size()));
    (void)declared.Data();
  } catch (const vcl::EDatabaseError&) {
  }
  return 0;
}
