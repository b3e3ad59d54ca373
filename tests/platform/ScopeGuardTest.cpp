/*
 * Checks scope guards by having the body, the guard and the handlers append words to one list, so
 * the comparison covers the order of events as well as whether they happened. The first two tests
 * do this for a normal end, an error, and an error during another error's unwinding. The last two
 * count calls instead: restores run by OnFailure, and notifications reaching a data link while a
 * guard holds a data set's controls disabled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ScopeGuard.h"
#include "platform/TClientDataSet.h"
#include "platform/TDataSource.h"

using namespace vcl;

namespace {

// What a guard of each kind did when its scope ended normally (raises false) or by an error.
template <class Guard>
std::vector<std::string> ended(bool raises) {
  std::vector<std::string> seen;
  try {
    // The guard lives inside the try block, so unwinding destroys it before the handler runs. That
    // is why "restored" comes ahead of "caught" in the expected lists.
    const Guard guard([&] { seen.push_back("restored"); });
    seen.push_back("body");
    if (raises) throw std::runtime_error("falhou");
  } catch (const std::runtime_error&) {
    seen.push_back("caught");
  }
  return seen;
}

using Seen = std::vector<std::string>;

}  // namespace

TEST(ScopeGuard, ExitRestoresOnEveryWayOutFailOnlyOnAnError) {
  EXPECT_EQ(ended<ScopeExit<std::function<void()>>>(false), (Seen{"body", "restored"}));
  EXPECT_EQ(ended<ScopeExit<std::function<void()>>>(true), (Seen{"body", "restored", "caught"}));
  EXPECT_EQ(ended<ScopeFail<std::function<void()>>>(false), (Seen{"body"}));
  EXPECT_EQ(ended<ScopeFail<std::function<void()>>>(true), (Seen{"body", "restored", "caught"}));
}

// A guard made while another error unwinds the stack (in a destructor) answers for its own scope
// only: ended normally, it keeps what it did; failed in turn, it restores.
TEST(ScopeGuard, FailInsideAnUnwindingDestructorWatchesItsOwnScope) {
  Seen seen;
  struct Cleanup {
    Seen& seen;
    bool inner_raises;
    ~Cleanup() {
      try {
        // This error has to be caught inside the destructor: letting it escape while "falhou" is
        // unwinding would end the program through std::terminate.
        const ScopeFail guard([this] { seen.push_back("inner restored"); });
        seen.push_back("inner body");
        if (inner_raises) throw std::logic_error("também");
      } catch (const std::logic_error&) {
        seen.push_back("inner caught");
      }
    }
  };
  for (const bool inner_raises : {false, true}) {
    seen.clear();
    try {
      // The throw below destroys this object with one exception already in flight. A guard that
      // merely asked whether some exception is in flight would restore in the false round too.
      const Cleanup cleanup{seen, inner_raises};
      throw std::runtime_error("falhou");
    } catch (const std::runtime_error&) {
      seen.push_back("outer caught");
    }
    const Seen expected = inner_raises ? Seen{"inner body", "inner restored", "inner caught", "outer caught"}
                                       : Seen{"inner body", "outer caught"};
    EXPECT_EQ(seen, expected) << inner_raises;
  }
}

TEST(ScopeGuard, OnFailureGivesTheResultOrRestoresAndTheRestoresErrorWins) {
  int restored = 0;
  EXPECT_EQ(OnFailure([] { return 7; }, [&] { ++restored; }), 7);
  EXPECT_EQ(restored, 0);

  // The body has no return statement, so int is named here; otherwise the lambda's type would be
  // deduced as void.
  EXPECT_THROW(OnFailure([]() -> int { throw std::runtime_error("corpo"); }, [&] { ++restored; }),
               std::runtime_error);
  EXPECT_EQ(restored, 1);

  // A restore that raises (a focus move whose handler refuses) replaces the body's error.
  try {
    OnFailure([] { throw std::runtime_error("corpo"); }, [] { throw std::logic_error("foco"); });
    ADD_FAILURE() << "nothing raised";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "foco");
  }
}

TEST(ScopeGuard, ControlsDisabledHoldsTheLinksBackUntilTheScopeEndsHoweverItEnds) {
  struct Counter : TDataLink {
    int changed = 0;
    int scrolled = 0;
    void DataSetChanged() override { ++changed; }
    void DataSetScrolled() override { ++scrolled; }
  };
  TClientDataSet cds;
  cds.AddField("CDPRODUTO", TFieldType::String, 10);
  cds.CreateDataSet();
  for (const char* code : {"1", "2", "3"}) {
    cds.Append();
    cds.FieldByName("CDPRODUTO").SetAsString(code);
    cds.Post();
  }
  TDataSource dts;
  Counter link;
  dts.AddLink(&link);
  dts.SetDataSet(&cds);
  for (const bool raises : {false, true}) {
    // Zeroed so that a round does not count notifications from attaching the data set or from the
    // round before.
    link.changed = link.scrolled = 0;
    try {
      const TControlsDisabled quiet(cds);
      for (cds.First(); !cds.Eof(); cds.Next()) {
      }
      EXPECT_TRUE(cds.ControlsDisabled());
      if (raises) throw std::runtime_error("falhou");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(cds.ControlsDisabled()) << raises;
    EXPECT_EQ(link.scrolled, 0) << raises;
    // The whole walk over three records comes down to one change notice and no scroll notices,
    // whether the scope ended normally or by the error.
    EXPECT_EQ(link.changed, 1) << raises;
  }
}
