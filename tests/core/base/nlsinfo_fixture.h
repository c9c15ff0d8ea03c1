// A fresh national-language object for each test, torn down afterwards so
// that tests without one see the state before start-up.
#pragma once

#include <gtest/gtest.h>

#include "nlsinfo.h"

class NlsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    info = newNlsInfoObject();
    initNlsInfoObject(info);
  }
  void TearDown() override { destroyNlsInfoObject(info); }
  NlsInfoObject* info = nullptr;
};
