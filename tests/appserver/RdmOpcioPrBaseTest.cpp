/*
 * Checks the read calls and the dispatch of the pricing module through a real client connection to
 * an in-process server. A look-up goes out with Call, comes back as an envelope of code and
 * payload, and PacketOf unwraps it into the packet whose fields and rows are compared. The fixture
 * builds its database anew for each test, so literal codes, row counts and sequence numbers hold
 * whatever the other tests did. Changes made behind the server's back go through a separate
 * session from Db().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "ServerFixture.h"

namespace {

using namespace testing_server;
using vcl::VariantArray;

class PricingModuleTest : public testing_server::ConnectedServerTest {
 protected:
  // Returns one field of every row as text, in packet order, so that a single comparison with a
  // literal list checks values, order and row count together.
  std::vector<std::string> Column(const TDataPacket& p, const char* name) {
    std::vector<std::string> values;
    const int index = p.FieldIndex(name);
    EXPECT_GE(index, 0) << name;
    for (const auto& row : p.Rows) values.push_back(vcl::VarToStr(row[static_cast<std::size_t>(index)]));
    return values;
  }
};

// ---- reads ----------------------------------------------------------------------------------

TEST_F(PricingModuleTest, GetProdutoListsLastLevelProductsWithCostsAtTheBranch) {
  const TDataPacket p = PacketOf(Call("GetProduto", {"0001", 3}));
  // ASSERT rather than EXPECT wherever the lines below index into the packet: a short packet must
  // end the test here.
  ASSERT_EQ(p.Fields.size(), 3u);
  EXPECT_EQ(p.Fields[0], (TFieldDefData{"CDARVPROD", TFieldType::String, 20}));
  EXPECT_EQ(p.Fields[1], (TFieldDefData{"CDPRODUTO", TFieldType::String, 10}));
  EXPECT_EQ(p.Fields[2], (TFieldDefData{"NMPRODUTO", TFieldType::String, 50}));
  // The fixture holds 31 products, but the extra one, "0000009999", has no costs at "0001", which
  // leaves the 30 of the demo data.
  ASSERT_EQ(p.Rows.size(), 30u);
  EXPECT_EQ(p.Rows[0][0].AsString(), "1010001");
  EXPECT_EQ(p.Rows[0][1].AsString(), "0000000001");
  const auto trees = Column(p, "CDARVPROD");
  EXPECT_TRUE(std::is_sorted(trees.begin(), trees.end()));

  // The product costed only at "0002" shows there, in tree order.
  const auto centro = Column(PacketOf(Call("GetProduto", {"0002", 3})), "CDPRODUTO");
  // The 30 demo products plus "0000009999"; the count below also shows that it is not listed
  // twice.
  EXPECT_EQ(centro.size(), 31u);
  EXPECT_EQ(std::count(centro.begin(), centro.end(), "0000009999"), 1);
  // Tree nodes carry no costs; an unknown branch has no products.
  EXPECT_TRUE(PacketOf(Call("GetProduto", {"0001", 1})).Rows.empty());
  EXPECT_TRUE(PacketOf(Call("GetProduto", {"0009", 3})).Rows.empty());
}

TEST_F(PricingModuleTest, GetListaProdRestrictsToTheListAndWritesBackTheCodesFound) {
  // Six entries that leave two: blanks around codes, an unknown code, an empty entry, a repeated
  // code and a product costed only at the other branch.
  std::string list = " 0000000002 , 0000000001,9999999999,,0000000002, 0000009999";
  // Ref passes the string by reference, so the call overwrites the list with the codes it kept.
  // The packet comes in its own order (1, 2), while the list keeps the caller's (2, 1).
  const TDataPacket p = PacketOf(Call("GetListaProd", {"0001", 3, TCallArg::Ref(list)}));
  EXPECT_EQ(Column(p, "CDPRODUTO"), (std::vector<std::string>{"0000000001", "0000000002"}));
  // Unknown codes and the product without costs at "0001" are dropped; the order stays.
  EXPECT_EQ(list, "0000000002,0000000001");

  // An empty list selects no products; it does not mean "no restriction".
  std::string empty;
  EXPECT_TRUE(PacketOf(Call("GetListaProd", {"0001", 3, TCallArg::Ref(empty)})).Rows.empty());
  EXPECT_EQ(empty, "");
}

TEST_F(PricingModuleTest, CostTypeLookUps) {
  const TDataPacket preset = PacketOf(Call("GetCustExped", {"0001"}));
  ASSERT_EQ(preset.Rows.size(), 1u);
  EXPECT_EQ(preset.Fields[1], (TFieldDefData{"NMTIPOCUSTO", TFieldType::String, 50}));
  EXPECT_EQ(preset.Rows[0][0].AsString(), "01");
  EXPECT_EQ(preset.Rows[0][1].AsString(), "Custo Atual");
  EXPECT_TRUE(PacketOf(Call("GetCustExped", {"0003"})).Rows.empty());  // no preset
  EXPECT_TRUE(PacketOf(Call("GetCustExped", {"0009"})).Rows.empty());

  const TDataPacket code = PacketOf(Call("CapturaCodigo", {"Custo Médio"}));
  ASSERT_EQ(code.Rows.size(), 1u);
  EXPECT_EQ(code.Fields[0], (TFieldDefData{"CDTIPOCUSTO", TFieldType::String, 2}));
  EXPECT_EQ(code.Rows[0][0].AsString(), "02");
  EXPECT_TRUE(PacketOf(Call("CapturaCodigo", {""})).Rows.empty());
}

TEST_F(PricingModuleTest, GetItensReturnsTheFullRecordByCode) {
  const TDataPacket p = PacketOf(Call("GetItens", {"0001", "0000000001", "001"}));
  // Order matters as much as the names: rows are read by position, here and by callers that send a
  // row back as a change.
  const std::vector<TFieldDefData> expected = {
      {"CDFILIAL", TFieldType::String, 4},          {"CDPRODUTO", TFieldType::String, 10},
      {"CDITFORPRECO", TFieldType::String, 3},      {"VRPEFORMPREC", TFieldType::Float, 0},
      {"NMITFORPRECO", TFieldType::String, 50},     {"IDITFORPRECO", TFieldType::String, 1},
      {"DSFORMCALCPRECO", TFieldType::String, 255}, {"NRSEQFORMPRECOPCIO", TFieldType::Float, 0},
      {"CDFATPRECO", TFieldType::String, 3}};
  EXPECT_EQ(p.Fields, expected);
  ASSERT_EQ(p.Rows.size(), 2u);
  // Values in the field order above: 10.0 is the percentage VRPEFORMPREC, 1.0 the sequence
  // NRSEQFORMPRECOPCIO, and the last "001" the factor asked for.
  const VariantArray first = {"0001", "0000000001", "001", 10.0, "Mão de Obra", "A",
                              "PC+MO+FR", 1.0, "001"};
  EXPECT_EQ(p.Rows[0], first);
  EXPECT_EQ(p.Rows[1][2].AsString(), "002");
  EXPECT_EQ(p.Rows[1][4].AsString(), "Frete");
  // A composition belongs to a factor: the same product has two items under "001" and none under
  // "002".
  EXPECT_TRUE(PacketOf(Call("GetItens", {"0001", "0000000001", "002"})).Rows.empty());
}

TEST_F(PricingModuleTest, CatalogueLookUps) {
  EXPECT_EQ(Column(PacketOf(Call("GetPesqItens", {""})), "CDITFORPRECO"),
            (std::vector<std::string>{"001", "002", "003", "004", "005", "006"}));
  // Case is ignored for accented letters too; "%" is a plain character.
  EXPECT_EQ(Column(PacketOf(Call("GetPesqItens", {"MÃO"})), "NMITFORPRECO"),
            (std::vector<std::string>{"Mão de Obra"}));
  // The text may stand anywhere in the name: "001" is "Mão de Obra", with "de" in the middle.
  EXPECT_EQ(Column(PacketOf(Call("GetPesqItens", {"de"})), "CDITFORPRECO"),
            (std::vector<std::string>{"001", "005", "006"}));
  EXPECT_TRUE(PacketOf(Call("GetPesqItens", {"%"})).Rows.empty());

  // The arguments are branch, product, item and factor. The two calls after this one change just
  // the item or just the factor, and either is enough to find nothing.
  EXPECT_EQ(PacketOf(Call("GetItensAux", {"0001", "0000000001", "002", "001"})).Rows.size(), 1u);
  EXPECT_TRUE(PacketOf(Call("GetItensAux", {"0001", "0000000001", "003", "001"})).Rows.empty());
  EXPECT_TRUE(PacketOf(Call("GetItensAux", {"0001", "0000000001", "002", "002"})).Rows.empty());

  EXPECT_EQ(Column(PacketOf(Call("getItens_Nc", {"004"})), "NMITFORPRECO"),
            (std::vector<std::string>{"Embalagem"}));
  EXPECT_TRUE(PacketOf(Call("getItens_Nc", {"999"})).Rows.empty());
  // "D" is the type that GetTotal counts as a discount.
  EXPECT_EQ(Column(PacketOf(Call("GetTipoItem", {"006"})), "IDITFORPRECO"),
            (std::vector<std::string>{"D"}));
  EXPECT_EQ(Column(PacketOf(Call("GetTipoItem", {"001"})), "IDITFORPRECO"),
            (std::vector<std::string>{"A"}));
  EXPECT_TRUE(PacketOf(Call("GetTipoItem", {"999"})).Rows.empty());
}

TEST_F(PricingModuleTest, GetTotalSumsDiscountItemsOnly) {
  // Product 21 carries taxes (17, not a discount) and a discount of 7.
  const TDataPacket with = PacketOf(Call("GetTotal", {"0001", "0000000021"}));
  ASSERT_EQ(with.Rows.size(), 1u);
  EXPECT_EQ(with.Fields[0], (TFieldDefData{"VRTOTAL", TFieldType::Float, 0}));
  // 7, not 17 + 7 = 24.
  EXPECT_EQ(with.Rows[0][0].AsDouble(), 7.0);
  const TDataPacket none = PacketOf(Call("GetTotal", {"0001", "0000000001"}));
  // Without discount items there is still one row, holding 0, so a caller can read the total
  // without testing for an empty packet.
  ASSERT_EQ(none.Rows.size(), 1u);
  EXPECT_EQ(none.Rows[0][0].AsDouble(), 0.0);
}

TEST_F(PricingModuleTest, PrxFormOpcioNeverRepeatsAcrossConnections) {
  // The demo numbered its items 1..50; the sequence goes on from there.
  EXPECT_EQ(Call("prxFormOpcio").AsString(), "51");
  std::set<long long> seen;
  std::mutex mutex;
  // An exception leaving a thread's function would end the whole test program, so each thread
  // catches its own and reports through this flag.
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      try {
        // A connection per thread, so the numbers are drawn by three sessions at once.
        auto conn = Connect();
        for (int i = 0; i < 20; ++i) {
          const long long n = std::stoll(conn->AppServer().Call("prxFormOpcio").AsString());
          // Taken after the remote call, so the lock guards the set without making the calls wait
          // for one another.
          const std::lock_guard lock(mutex);
          if (!seen.insert(n).second) failed = true;
        }
      } catch (const std::exception&) {
        failed = true;
      }
    });
  }
  // After the joins no thread is left to write, so the set is read without the lock.
  for (auto& t : threads) t.join();
  EXPECT_FALSE(failed);
  // 3 threads of 20 calls draw 60 numbers after the 51 above. Sixty different values between 52
  // and 111 fill that range exactly, so nothing was repeated or skipped.
  EXPECT_EQ(seen.size(), 60u);
  EXPECT_EQ(*seen.begin(), 52);
  EXPECT_EQ(*seen.rbegin(), 111);
}

TEST_F(PricingModuleTest, RepeatedLookUpsSeeWhatOtherSessionsCommitted) {
  // Look-ups keep their statements prepared; none may keep reading an old snapshot.
  EXPECT_EQ(PacketOf(Call("GetTipoItem", {"006"})).Rows[0][0].AsString(), "D");
  // The first round matters: it runs each look-up once before the data changes, so that the second
  // round repeats statements already used.
  EXPECT_EQ(PacketOf(Call("GetTotal", {"0001", "0000000021"})).Rows[0][0].AsDouble(), 7.0);
  EXPECT_EQ(PacketOf(Call("GetItens", {"0001", "0000000001", "001"})).Rows.size(), 2u);
  {
    // The block ends this session before the look-ups are repeated.
    auto sql = Db();
    *sql << "UPDATE ITFORPRECO SET IDITFORPRECO = 'A' WHERE CDITFORPRECO = '006'";
    *sql << "DELETE FROM FORMPRECOPCIO WHERE CDPRODUTO = '0000000001' AND CDITFORPRECO = '002'";
  }
  EXPECT_EQ(PacketOf(Call("GetTipoItem", {"006"})).Rows[0][0].AsString(), "A");
  // Item 006 is no longer of type "D", so its 7 drops out of the total.
  EXPECT_EQ(PacketOf(Call("GetTotal", {"0001", "0000000021"})).Rows[0][0].AsDouble(), 0.0);
  EXPECT_EQ(PacketOf(Call("GetItens", {"0001", "0000000001", "001"})).Rows.size(), 1u);
}

// ---- dispatch -------------------------------------------------------------------------------

TEST_F(PricingModuleTest, BadCallsAreReplyErrorsAndTheConnectionStaysUsable) {
  const struct {
    const char* method;
    std::vector<TCallArg> args;
  } cases[] = {
      {"NaoExiste", {}},
      {"GetProduto", {"0001"}},                     // too few
      {"GetTotal", {"0001", "x", "y"}},             // too many
      {"GetProduto", {"0001", "três"}},             // not an integer
      {"GetItens", {vcl::Null, "1", "001"}},        // Null is no text
      {"SetItens", {"não é um pacote"}},
  };
  // These errors are thrown at the caller, unlike a refusal by a method, which comes back as a
  // failure envelope.
  for (const auto& c : cases) {
    EXPECT_THROW(Call(c.method, c.args), vcl::EServerError) << c.method;
  }
  // Same connection as the six failed calls.
  EXPECT_EQ(PacketOf(Call("GetTipoItem", {"006"})).Rows.size(), 1u);
  // Late-bound names ignore case, as automation dispatch does.
  EXPECT_EQ(PacketOf(Call("gettipoitem", {"006"})).Rows.size(), 1u);
}

}  // namespace
