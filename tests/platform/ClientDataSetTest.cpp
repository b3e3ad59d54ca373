#include "platform/TClientDataSet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TDataSource.h"

using namespace vcl;

namespace {

// The composition items, trimmed to what the cases need.
TDataPacket items_packet() {
  TDataPacket p;
  p.Fields = {{"CDITFORPRECO", TFieldType::String, 3},
              {"NMITFORPRECO", TFieldType::String, 50},
              {"VRPEFORMPREC", TFieldType::Float, 0}};
  p.Rows = {{"001", "Frete", 1.5}, {"002", "Imposto", 12.0}, {"003", "Ação", 3.25}};
  return p;
}

struct Items : ::testing::Test {
  TClientDataSet cds;
  void SetUp() override {
    cds.SetName("cdsItens");
    cds.SetData(PacketToVariant(items_packet()));
  }
  std::string code() { return cds.FieldByName("CDITFORPRECO").AsString(); }
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (int r = 0; r < cds.RecordCount(); ++r) out.push_back(cds.ValueAt(r, 0).AsString());
    return out;
  }
};

// Records what links and the data source hear.
struct Recorder : TDataLink {
  std::vector<std::string> heard;
  void DataSetChanged() override { heard.push_back("changed"); }
  void RecordChanged(TField* f) override { heard.push_back("record " + (f ? f->FieldName() : "")); }
  void DataSetScrolled() override { heard.push_back("scrolled"); }
  void StateChanged() override { heard.push_back("state"); }
  void FocusControlRequested(TField& f) override { heard.push_back("focus " + f.FieldName()); }
};

}  // namespace

TEST_F(Items, LoadsAndWalks) {
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.RecordCount(), 3);
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_TRUE(cds.Bof());
  EXPECT_FALSE(cds.Eof());
  std::vector<std::string> seen;
  for (cds.First(); !cds.Eof(); cds.Next()) seen.push_back(code());
  EXPECT_EQ(seen, (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(cds.RecNo(), 3);
  cds.Prior();
  EXPECT_FALSE(cds.Eof());
  EXPECT_EQ(cds.RecNo(), 2);
  EXPECT_EQ(cds.MoveBy(5), 1);
  EXPECT_TRUE(cds.Eof());
  EXPECT_EQ(cds.MoveBy(-5), -2);
  EXPECT_TRUE(cds.Bof());
  cds.SetRecNo(2);
  EXPECT_EQ(code(), "002");
}
