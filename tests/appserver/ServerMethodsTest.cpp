// The server's dispatch tables against the method lists that the client calls by.

#include <gtest/gtest.h>

#include <optional>

#include "ServerFixture.h"
#include "contracts/ServerMethods.h"

namespace {

// The reply error of a call, or nullopt when it answered.
std::optional<net::CallError> call_error(appserver::RemoteDataModule& module,
                                         const std::string& method, vcl::VariantArray args) {
  // Catches just CallError; another exception leaves the helper and fails the test that called it.
  try {
    module.Call(method, args);
  } catch (const net::CallError& e) {
    return e;
  }
  return std::nullopt;
}

// Needs the fixture's database but no client connection: the modules are built and called
// directly, which gives access to the error's code.
class ServerMethodsTest : public testing_server::ServerTest {};

TEST_F(ServerMethodsTest, EveryListedMethodIsServedWithItsArity) {
  appserver::RdmOpcioPrBase pricing(Db(), testing_server::kOperator);
  appserver::RdmCustProd costs(Db());
  const struct {
    appserver::RemoteDataModule& module;
    std::span<const contracts::ServerMethod> methods;
  } modules[] = {{pricing, contracts::rdmOpcioPrBase::kMethods},
                 {costs, contracts::rdmCustProd::kMethods}};
  for (const auto& [module, methods] : modules) {
    for (const auto& method : methods) {
      // One argument too many: refused by the table before the method runs.
      const auto error = call_error(module, method.name, vcl::VariantArray(method.arity + 1));
      ASSERT_TRUE(error) << method.name;
      // "args" also proves that the name was found; an unknown name gives "method", as below.
      EXPECT_EQ(error->code, "args") << method.name;
      EXPECT_EQ(std::string(error->what()),
                "Método " + std::string(method.name) + " espera " + std::to_string(method.arity) +
                    " argumento(s), recebeu " + std::to_string(method.arity + 1) + ".");
    }
  }
  const auto unknown = call_error(pricing, "GetTiposCusto", {});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->code, "method");
  EXPECT_EQ(std::string(unknown->what()), "Método GetTiposCusto não existe em PED05906.rdmOpcioPrBase.");
}

// A small list with one method of each arity, so each kind of mismatch can be shown with two or
// three names.
constexpr contracts::ServerMethod kTwoMethods[] = {{"Um", 0}, {"Dois", 1}};

// Serves the names a test gives it against the fixed list above. The check happens in Serve,
// called from the constructor, so a table that does not match the list means that no module is
// ever constructed.
class TwoMethodModule : public appserver::RemoteDataModule {
 public:
  explicit TwoMethodModule(const std::vector<const char*>& served)
      : RemoteDataModule("teste.rdmDois", kTwoMethods) {
    std::vector<Served> table;
    for (const char* name : served) {
      // Answers with the number of arguments, which shows that the call reached the handler.
      table.push_back({name, [](vcl::VariantArray& args) {
                         return vcl::Variant(static_cast<long long>(args.size()));
                       }});
    }
    Serve(std::move(table));
  }
};

TEST(ServerMethodsTable, ServesExactlyTheListedMethods) {
  // Served in another order than listed, and called below in lower case: neither makes a
  // difference.
  TwoMethodModule complete({"Dois", "Um"});
  vcl::VariantArray one{vcl::Variant("x")};
  EXPECT_EQ(complete.Call("dois", one).AsInteger(), 1);

  // The three ways to differ from the list: a name too many, a name twice, a name missing.
  const struct {
    std::vector<const char*> served;
    const char* message;
  } cases[] = {
      {{"Um", "Dois", "Tres"}, "Método Tres servido por teste.rdmDois não está na lista do módulo."},
      {{"Um", "Dois", "Um"}, "Método Um servido duas vezes por teste.rdmDois."},
      {{"Um"}, "Método Dois da lista de teste.rdmDois não é servido."},
  };
  for (const auto& c : cases) {
    try {
      TwoMethodModule module(c.served);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const vcl::EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
