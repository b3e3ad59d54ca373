// The client data set against plain vectors, on the same bytes of a 100,000-row, nine-field
// packet, all in this process:
// - packet_load: SetData of the packet (a data set made and destroyed each time) against
//   decoding its bytes with msgpack-cxx's visitor into one vector of typed cells
//   (bench/support/TypedPacket.h), no object tree, no checks; the vector keeps its room from one
//   decode to the next, the cells of the last decode destroyed in the next;
// - edit_walk: Edit, SetAsFloat and Post of one field of every row against setting that cell in
//   the typed vector while keeping a copy of the row's original values, as any change log must
//   (both logs emptied unmeasured between walks, the floor's keeping its room);
// - locate_last: a Locate of the last row against a bare linear scan of Variant rows;
// - packet_save: Data against encoding the typed cells back to the same bytes.
// The *_vs_* lines keep the earlier floors (the msgpack object tree turned into Variants, the
// packet encoder over Variant rows) for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/support/RatioReport.h"
#include "bench/support/TypedPacket.h"
#include "platform/DataPacket.h"
#include "platform/TClientDataSet.h"
#include "platform/VariantMsgpack.h"

namespace {

constexpr int kRows = 100000;
// Each figure is the median over rounds in which the code and its floor run one after the
// other: the machine's load drifts more than the figures differ.
constexpr int kRounds = 5;

using Rows = std::vector<std::vector<vcl::Variant>>;

// The composition item record: nine fields, as the server sends them.
vcl::TDataPacket make_packet() {
  vcl::TDataPacket p;
  p.Fields = {{"CDFILIAL", vcl::TFieldType::String, 4},
              {"CDPRODUTO", vcl::TFieldType::String, 10},
              {"CDITFORPRECO", vcl::TFieldType::String, 3},
              {"VRPEFORMPREC", vcl::TFieldType::Float, 0},
              {"NMITFORPRECO", vcl::TFieldType::String, 50},
              {"IDITFORPRECO", vcl::TFieldType::String, 1},
              {"DSFORMCALCPRECO", vcl::TFieldType::String, 255},
              {"NRSEQFORMPRECOPCIO", vcl::TFieldType::Float, 0},
              {"CDFATPRECO", vcl::TFieldType::String, 3}};
  p.Rows.reserve(kRows);
  char code[16];
  for (int i = 0; i < kRows; ++i) {
    std::snprintf(code, sizeof code, "%010d", i);
    // Row 1234 gets the code "0000001234", item "234", value 1.5 + 2 = 3.5, the text ending in 34,
    // and "A", since 1234 is not a multiple of 5. The code in column 1 is unique, which the search
    // benchmarks depend on.
    p.Rows.push_back({"0001", std::string(code), std::to_string(i % 1000), 1.5 + i % 7,
                      "Item de composição " + std::to_string(i % 50), i % 5 == 0 ? "D" : "A",
                      "PC*1,05+FR+IM", static_cast<double>(i), "001"});
  }
  return p;
}

const vcl::Bytes& packet_bytes() {
  // A function-local static is built on the first call and kept, so the reference returned stays
  // valid for the rest of the program.
  static const vcl::Bytes bytes = vcl::EncodePacket(make_packet());
  return bytes;
}

// The earlier floor: unpack into msgpack's object tree, and turn every cell into a Variant.
Rows raw_decode(const vcl::Bytes& bytes) {
  // The handle owns the memory behind every unpacked object, so it must live until the last cell
  // has been turned into a Variant. Types are not checked, so this suits only packets shaped like
  // those of EncodePacket: a map whose "rows" entry is an array of arrays.
  const msgpack::object_handle h =
      msgpack::unpack(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const msgpack::object& root = h.get();
  Rows rows;
  for (std::uint32_t k = 0; k < root.via.map.size; ++k) {
    const msgpack::object_kv& kv = root.via.map.ptr[k];
    // Compares by pointer and length because msgpack strings have no terminating zero.
    if (std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) != "rows") continue;
    rows.reserve(kv.val.via.array.size);
    for (std::uint32_t r = 0; r < kv.val.via.array.size; ++r) {
      const msgpack::object& row = kv.val.via.array.ptr[r];
      std::vector<vcl::Variant> values;
      values.reserve(row.via.array.size);
      for (std::uint32_t c = 0; c < row.via.array.size; ++c)
        values.push_back(vcl::VariantFromObject(row.via.array.ptr[c]));
      rows.push_back(std::move(values));
    }
  }
  return rows;
}

void BM_RawDecode(benchmark::State& state) {
  const vcl::Bytes& bytes = packet_bytes();
  for (auto _ : state) {
    Rows rows = raw_decode(bytes);
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_TypedDecode(benchmark::State& state) {
  const vcl::Bytes& bytes = packet_bytes();
  bench::TypedPacket p;
  for (auto _ : state) {
    bench::DecodeTyped(bytes.data(), bytes.size(), p);
    benchmark::DoNotOptimize(p.cells.data());
  }
}

void BM_PacketLoad(benchmark::State& state) {
  const vcl::Variant packet(packet_bytes());
  for (auto _ : state) {
    vcl::TClientDataSet cds;
    cds.SetData(packet);
    benchmark::DoNotOptimize(cds.RecordCount());
  }
}

void BM_VectorEditWalk(benchmark::State& state) {
  bench::TypedPacket p = bench::DecodeTyped(packet_bytes());
  const std::size_t width = p.fields.size();
  std::vector<bench::TypedCell> originals;  // the change log: each edited row as it was
  double v = 0;
  for (auto _ : state) {
    for (std::size_t r = 0; r < p.rows; ++r) {
      const auto row = p.cells.begin() + static_cast<std::ptrdiff_t>(r * width);
      originals.insert(originals.end(), row, row + static_cast<std::ptrdiff_t>(width));
      row[3] = (v += 1);
    }
    benchmark::DoNotOptimize(originals.data());
    state.PauseTiming();
    originals.clear();  // as the data set's MergeChangeLog, unmeasured; the room stays
    state.ResumeTiming();
  }
}

void BM_DataSetEditWalk(benchmark::State& state) {
  vcl::TClientDataSet cds;
  cds.SetData(vcl::Variant(packet_bytes()));
  vcl::TField& value = cds.FieldByName("VRPEFORMPREC");
  double v = 0;
  for (auto _ : state) {
    for (cds.First(); !cds.Eof(); cds.Next()) {
      cds.Edit();
      value.SetAsFloat(v += 1);
      cds.Post();
    }
    state.PauseTiming();
    cds.MergeChangeLog();
    state.ResumeTiming();
  }
}

void BM_VectorScanLast(benchmark::State& state) {
  const Rows rows = raw_decode(packet_bytes());
  // The key comes from the last row and the codes are unique, so the scan has to compare all
  // 100,000 cells before it stops.
  const std::string key = rows.back()[1].AsStringRef();
  for (auto _ : state) {
    std::size_t found = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const vcl::Variant& cell = rows[i][1];
      if (cell.Type() == vcl::VarType::String && cell.AsStringRef() == key) {
        found = i;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_VectorScanLast)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DataSetLocateLast(benchmark::State& state) {
  vcl::TClientDataSet cds;
  cds.SetData(vcl::Variant(packet_bytes()));
  // Rows count from 0, so this is row 99999 with the code "0000099999", the same key
  // BM_VectorScanLast looks for.
  const vcl::Variant key = cds.ValueAt(kRows - 1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(cds.Locate("CDPRODUTO", key));
}
BENCHMARK(BM_DataSetLocateLast)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EncodePacket(benchmark::State& state) {
  const vcl::TDataPacket packet = make_packet();
  for (auto _ : state) benchmark::DoNotOptimize(vcl::EncodePacket(packet).size());
}

void BM_TypedEncode(benchmark::State& state) {
  const bench::TypedPacket p = bench::DecodeTyped(packet_bytes());
  if (bench::EncodeTyped(p) != packet_bytes()) {
    state.SkipWithError("the typed floor does not give back the packet's bytes");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(bench::EncodeTyped(p).size());
}

void BM_DataSetData(benchmark::State& state) {
  vcl::TClientDataSet cds;
  cds.SetData(vcl::Variant(packet_bytes()));
  for (auto _ : state) benchmark::DoNotOptimize(cds.Data().AsBytes().size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  packet_bytes();  // built once, outside every measurement
  bench::RegisterRounds({{"BM_PacketLoad", BM_PacketLoad},
                         {"BM_TypedDecode", BM_TypedDecode},
                         {"BM_RawDecode", BM_RawDecode},
                         {"BM_DataSetEditWalk", BM_DataSetEditWalk},
                         {"BM_VectorEditWalk", BM_VectorEditWalk},
                         {"BM_DataSetData", BM_DataSetData},
                         {"BM_TypedEncode", BM_TypedEncode},
                         {"BM_EncodePacket", BM_EncodePacket}},
                        kRounds);
  bench::RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  collector.PrintMedianRatio("packet_load", "BM_PacketLoad", "BM_TypedDecode", kRounds, "1.5");
  collector.PrintMedianRatio("packet_load_vs_object_decode", "BM_PacketLoad", "BM_RawDecode",
                             kRounds, "-");
  collector.PrintMedianRatio("edit_walk", "BM_DataSetEditWalk", "BM_VectorEditWalk", kRounds,
                             "2");
  collector.PrintRatio("locate_last", "BM_DataSetLocateLast", "BM_VectorScanLast", "-");
  collector.PrintMedianRatio("packet_save", "BM_DataSetData", "BM_TypedEncode", kRounds, "2");
  collector.PrintMedianRatio("packet_save_vs_packet_encode", "BM_DataSetData", "BM_EncodePacket",
                             kRounds, "-");
  return 0;
}
