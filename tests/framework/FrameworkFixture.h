#pragma once
// A headless backend installed for the test; a dialog nobody scripted fails the test.

#include <gtest/gtest.h>

#include <string>

#include "platform/Forms.h"
#include "platform/HeadlessBackend.h"

namespace framework_test {

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.on_unexpected = [](const std::string& what) { ADD_FAILURE() << what; };
    vcl::Application().SetBackend(&backend);
  }
  void TearDown() override {
    for (const auto& pending : backend.PendingAnswers()) ADD_FAILURE() << "unused answer: " << pending;
    vcl::Application().SetBackend(nullptr);
  }

  vcl::HeadlessBackend backend;
};

}  // namespace framework_test
