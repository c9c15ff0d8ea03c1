// A fresh option object per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "heap.h"
#include "optobject.h"
#include "trace.h"

class OptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    obj = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(obj, nullptr);
    b = obj->optP;
    optionObjectP = obj;   // as every program keeps it
  }
  void TearDown() override {
    delete_TraceObject();
    delete_optionObject(obj);
    zqCoreCleanUp();
  }

  // Validates and stores with any client type and any mode, so that a rule
  // can be tried without arranging its row's filters.
  int any(const std::string& text, uint8_t source = SRC_APPL) {
    return obj->validateAnyOptionStr(obj, text.c_str(), 1, source);
  }
  int inMode(int mode, const std::string& text, int setFlag = 1,
             uint8_t source = SRC_FILE) {
    EXPECT_EQ(obj->setValidMode(obj, mode), 0);
    return obj->validateOptionStr(obj, text.c_str(), setFlag, source);
  }
  // Trace lines go to standard error, where a test can capture them.
  void traceToStderr(bool active = true) {
    ASSERT_EQ(new_TraceObject(), 0);
    trSet(stderr);
    if (active) trStartTracing();
  }
  uint8_t sourceOf(int id) {
    uint8_t byte = 0xEE;
    EXPECT_EQ(obj->getSourceEntry(obj, id, &byte), 1);
    return byte;
  }

  optionObject* obj = nullptr;
  clientOptions* b = nullptr;
};
