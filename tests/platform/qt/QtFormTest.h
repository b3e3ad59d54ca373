#pragma once
// A test of one form drawn by the Qt renderer: the renderer is the application's backend for the
// test, and the form goes before the renderer does.

#include <gtest/gtest.h>

#include <memory>

#include "platform/Forms.h"
#include "platform/qt/QtBackend.h"
#include "tests/platform/qt/QtTestApp.h"

namespace qt_testing {

struct QtFormTest : ::testing::Test {
  QApplication& app = App();
  vcl::qt::QtBackend backend;
  std::unique_ptr<vcl::TForm> form;

  void SetUp() override {
    vcl::Application().SetBackend(&backend);
    form = std::make_unique<vcl::TForm>(nullptr);
  }

  void ShowForm() {
    form->Show();
    Settle();
  }

  void TearDown() override {
    form.reset();
    Settle();
    vcl::Application().SetBackend(nullptr);
  }
};

}  // namespace qt_testing
