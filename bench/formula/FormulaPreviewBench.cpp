// One key pressed in the formula editor with its price preview updated, against its floor: the
// same key pressed on the same headless editor with the preview's update taken off the text's
// change (only the editor's own change handling runs). Both go through the screen's gestures (a
// digit typed on a button, Alt+A for Apagar) on a formula the preview prices each time. The
// server counts the calls it serves: a key that called it would end the benchmark.
#include <benchmark/benchmark.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "bench/support/RatioReport.h"
#include "composition/Cli_ped05906.h"
#include "formula/Cli_ped05909.h"
#include "net/ServerTransport.h"
#include "package/Pkg_ped05906.h"
#include "platform/HeadlessBackend.h"

namespace {

constexpr const char* kOperator = "BENCH";
constexpr const char* kPassword = "Senha-Do-Bench-1";
// Its prices (11,38 and 11,36) lie off the half cent, as nearly all do: a half takes the rounding's
// longer way (pricing/PriceRounding.h), the same for the run.
constexpr const char* kFormula = "PC+MO+FR/1,3";

// Every call the server serves, counted.
class CountingSession : public net::Session {
 public:
  CountingSession(std::unique_ptr<net::Session> inner, std::atomic<long>& calls)
      : inner_(std::move(inner)), calls_(calls) {}
  vcl::Variant Call(const std::string& method, vcl::VariantArray& args) override {
    ++calls_;
    return inner_->Call(method, args);
  }

 private:
  std::unique_ptr<net::Session> inner_;
  std::atomic<long>& calls_;
};

class CountingFactory : public net::SessionFactory {
 public:
  CountingFactory(net::SessionFactory& inner, std::atomic<long>& calls) : inner_(inner), calls_(calls) {}
  net::Admission Admit(const net::Credentials& credentials) override {
    net::Admission admission = inner_.Admit(credentials);
    if (admission.session) admission.session = wrap(std::move(admission.session));
    return admission;
  }
  std::unique_ptr<net::Session> Open(const std::string& server, const std::string& op,
                                     const std::string& password) override {
    return wrap(inner_.Open(server, op, password));
  }

 private:
  std::unique_ptr<net::Session> wrap(std::unique_ptr<net::Session> session) {
    if (!session) return session;
    return std::make_unique<CountingSession>(std::move(session), calls_);
  }
  net::SessionFactory& inner_;
  std::atomic<long>& calls_;
};

// The demo database behind a counting server, the composition screen on it with factor VAR and
// product 1 (cost 10, MO 10 %, FR 5 %) current, and the formula editor open for that product.
struct World {
  World()
      : dir(std::filesystem::temp_directory_path() / ("ped-bench-formula-" + std::to_string(::getpid()))),
        db((dir / "bench.db").string()) {
    std::filesystem::create_directories(dir);
    appserver::InitCrypto();
    {
      auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(db));
      appserver::ApplySchema(*sql);
      appserver::FillDemoData(*sql, 300);
      appserver::SaveOperator(*sql, kOperator, "Bench", kPassword);
    }
    inner = std::make_unique<appserver::AppSessionFactory>(appserver::ParseDbUrl(db));
    counting = std::make_unique<CountingFactory>(*inner, calls);
    server = std::make_unique<net::ServerTransport>(net::ServerSettings{}, *counting);
    server->Start();

    Morvala::Session s;
    s.web_url = "127.0.0.1";
    s.web_port = server->Port();
    s.operador = kOperator;
    s.password = kPassword;
    s.fili_proc = "0001";
    s.nome_fili_proc = "Matriz";
    s.product_mask = appserver::kDemoMask;
    Morvala::SetSession(s);
    vcl::Application().SetBackend(&backend);
    dtmDBGeral::adcGeral().Open(db, true);
    Pkg_ped05906::Initialize();
    vcl::Dispatch([&] {
      Pkg_ped05906::IniProc(vcl::Variant(vcl::Null));
      Cli_ped05906::TfrmCompPrecoProd& composition = *Cli_ped05906::frmCompPrecoProd;
      composition.medCdFatAjuste->SetText("VAR");
      composition.FocusControl(composition.dbgPadrao);  // the list loads, product 1 current
      // Shown, not modal: there is no modal loop to wait on.
      Cli_ped05909::stCdProduto = "0000000001";
      editor = &vcl::Application().CreateForm<Cli_ped05909::TfrmFormCalcPreco>();
      editor->Show();
    });
    with_preview = editor->edtFormCalcPreco->OnChange;
    vcl::Dispatch([&] {
      vcl::TEdit& box = *editor->edtFormCalcPreco;
      box.SetText(kFormula);
      box.SetSelStart(box.Text().size());  // the keys write at the end
      editor->FocusControl(*editor->btpCustoProd);  // a digit typed there presses its key
    });
  }
  ~World() {
    if (editor != nullptr) editor->Release();
    vcl::Application().ProcessReleases();
    Pkg_ped05906::Finalize();
    dtmDBGeral::adcGeral().Close();
    vcl::Application().SetBackend(nullptr);
    Morvala::Reset();
    server->Stop();
    server.reset();
    counting.reset();
    inner.reset();
    std::filesystem::remove_all(dir);
  }

  // Only the editor's own change handling on the text's change, or the layout's wiring back.
  void Preview(bool on) {
    Cli_ped05909::TfrmFormCalcPreco& f = *editor;
    f.edtFormCalcPreco->OnChange =
        on ? with_preview : [&f](vcl::TObject& sender) { f.edtFormCalcPrecoChange(sender); };
  }

  const std::filesystem::path dir;
  const std::string db;
  std::atomic<long> calls{0};
  std::unique_ptr<appserver::AppSessionFactory> inner;
  std::unique_ptr<CountingFactory> counting;
  std::unique_ptr<net::ServerTransport> server;
  vcl::HeadlessBackend backend;
  Cli_ped05909::TfrmFormCalcPreco* editor = nullptr;
  std::function<void(vcl::TObject&)> with_preview;
};

World* world = nullptr;

constexpr int kRounds = 7;

// "7" typed on the product cost presses the key (PC+MO+FR/1,37), Alt+A erases it again: two
// keys, each one a complete formula the preview prices.
void press_keys(benchmark::State& state, bool preview) {
  Cli_ped05909::TfrmFormCalcPreco& f = *world->editor;
  world->Preview(preview);
  const long calls = world->calls.load();
  for (auto _ : state) {
    vcl::Dispatch([&] { f.KeyPressGesture('7'); });
    vcl::Dispatch([&] { f.KeyDownGesture('A', vcl::ssAlt); });
  }
  const bool priced = f.PrevisaoAtual().estado == Cli_ped05909::PrevisaoPreco::Estado::Calculada &&
                      f.PrevisaoAtual().resultado.price.has_value();
  if (f.edtFormCalcPreco->Text() != kFormula || (preview && !priced)) {
    state.SkipWithError("the keys did not write and erase, or the preview priced nothing");
  } else if (world->calls.load() != calls) {
    state.SkipWithError("a key called the server");
  }
  world->Preview(true);
}

void BM_KeyWithPreview(benchmark::State& state) { press_keys(state, true); }
void BM_KeyWithoutPreview(benchmark::State& state) { press_keys(state, false); }

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterRounds({{"BM_KeyWithPreview", BM_KeyWithPreview},
                         {"BM_KeyWithoutPreview", BM_KeyWithoutPreview}},
                        kRounds);
  World shared;
  const long before = shared.calls.load();
  if (before == 0) {
    std::cerr << "the server counted none of the editor's opening calls\n";
    return 1;
  }
  bench::RatioCollector collector;
  bench::RunOver(shared, world, collector);
  collector.PrintMedianRatio("formula_preview_key", "BM_KeyWithPreview", "BM_KeyWithoutPreview", kRounds,
                             "1.5");
  bench::RatioCollector::PrintFigure("formula_preview_key_server_calls",
                                     static_cast<double>(shared.calls.load() - before), "0");
  return 0;
}
