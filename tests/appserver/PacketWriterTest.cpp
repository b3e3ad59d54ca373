// Packets written straight from a statement are the bytes of the same packet built row by row.
#include <gtest/gtest.h>

#include <string>

#include "ServerFixture.h"
#include "appserver/PacketQuery.h"
#include "appserver/PacketWriter.h"

namespace {

class PacketWriterTest : public testing_server::ServerTest {};

// `count` rows of texts (empty, long past each length header, NULL), numbers and NULLs.
std::string numbered_rows(const std::string& count) {
  const std::string long_text = "'" + std::string(300, 'x') + "'";
  return "WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " + count +
         ") SELECT CAST(I AS VARCHAR(10)), CASE WHEN I % 5 = 0 THEN NULL WHEN I % 3 = 0 THEN "
         "'ção ' || substr(" + long_text + ", 1, I % 300) ELSE '' END, "
         "CASE WHEN I % 7 = 0 THEN NULL ELSE I * 0.25 END, I * 1000 - 70000, "
         "CASE WHEN I % 2 = 0 THEN 'S' END FROM N WHERE I > 0 ORDER BY I";
}

// At row counts around each width of the rows' array header.
TEST_F(PacketWriterTest, WritesTheBytesOfThePacketBuiltFromRows) {
  auto sql = Db();
  const std::vector<vcl::TFieldDefData> fields = {
      appserver::StringField("CODIGO", 10), appserver::StringField("NOME", 310),
      appserver::FloatField("VALOR"), appserver::IntegerField("NUMERO"),
      {"MARCA", vcl::TFieldType::FixedChar, 1}};
  const std::string bound = numbered_rows("CAST(?1 AS INTEGER)");
  for (const int count : {0, 1, 15, 16, 299, 65535, 65536}) {
    SCOPED_TRACE(count);
    const std::string n = std::to_string(count);
    const vcl::Bytes expected =
        vcl::EncodePacket(appserver::SelectPacket(*sql, fields, numbered_rows(n)));
    const vcl::Bytes written = appserver::SelectPacketBytes(*sql, fields, bound.c_str(), {n});
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // Through SOCI, with a named parameter.
    const vcl::Bytes through_soci =
        appserver::SelectPacketBytes(*sql, fields, numbered_rows("CAST(:n AS INTEGER)"), n);
    EXPECT_EQ(through_soci.size(), expected.size());
    EXPECT_TRUE(through_soci == expected);
  }
}

TEST_F(PacketWriterTest, RefusesFieldsItCannotWrite) {
  EXPECT_THROW(appserver::PacketWriter({{"DATA", vcl::TFieldType::Date, 0}}), vcl::EDatabaseError);
}

}  // namespace
