// The message-text hook and the preferences store's integer access: both
// are filled in by the graphical application core, here by stand-ins.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "guienv.h"
#include "motifmessage.h"
#include "motifstore.h"

namespace {

class MessageHook : public ::testing::Test {
 protected:
  void TearDown() override { MotifMessageSetFunction(nullptr, nullptr); }
};

struct Lookup {
  std::map<int, std::string> texts;
  int lastNumber = 0;
  static char* text(void* self, int number) {
    auto* l = static_cast<Lookup*>(self);
    l->lastNumber = number;
    auto it = l->texts.find(number);
    // The pointer leads into the map's own string, so it is good only while the entry stays
    // unchanged; nullptr means the number has no text.
    return it == l->texts.end() ? nullptr : it->second.data();
  }
};

TEST_F(MessageHook, TextOrNumberInQuestionMarks) {
  EXPECT_STREQ(MotifMessage(1234), "?1234?");
  EXPECT_STREQ(MotifMessage(-5), "?-5?");
  Lookup lookup{{{10100, "Backup"}, {7, ""}}};
  MotifMessageSetFunction(Lookup::text, &lookup);
  EXPECT_STREQ(MotifMessage(10100), "Backup");
  EXPECT_STREQ(MotifMessage(7), "") << "an empty text is still a text";
  EXPECT_STREQ(MotifMessage(99), "?99?");
  EXPECT_EQ(lookup.lastNumber, 99);
  // The fall-back buffer is reused by the next call.
  char* first = MotifMessage(1);
  // Neither 1 nor 2 is in the lookup, so both calls fall back, and "?1?" is overwritten by "?2?".
  char* second = MotifMessage(2);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "?2?");
}

// A stand-in for the application core's preferences store.
struct Store {
  std::map<std::string, int> values;
  static int get(void* s, const char* key, int* value) {
    auto& v = static_cast<Store*>(s)->values;
    auto it = v.find(key);
    if (it == v.end()) return 0;
    *value = it->second;
    return 1;
  }
  static int set(void* s, const char* key, int value) {
    static_cast<Store*>(s)->values[key] = value;
    return 1;
  }
};

class PreferencesStore : public ::testing::Test {
 protected:
  void TearDown() override {
    // Both pointers refer to locals of the test body, which are gone by now.
    MotifSetStoreOps(nullptr);
    zqgui::app().setBaseDataServer(nullptr);
  }
};

TEST_F(PreferencesStore, ReachedThroughTheApplication) {
  MotifApplication& a = zqgui::app();
  EXPECT_EQ(a.getBaseDataServer(), nullptr);
  Store store;
  a.setBaseDataServer(&store);
  EXPECT_EQ(a.getBaseDataServer(), &store);
  int value = -1;
  EXPECT_EQ(MotifStoreSetInt(a.getBaseDataServer(), "MotifShell.OffsetX", 4), 0) << "no operations yet";
  EXPECT_EQ(MotifStoreGetInt(a.getBaseDataServer(), "MotifShell.OffsetX", &value), 0);
  EXPECT_EQ(value, -1);

  const MotifStoreOps ops{Store::get, Store::set};
  MotifSetStoreOps(&ops);
  EXPECT_EQ(MotifStoreSetInt(a.getBaseDataServer(), "MotifShell.OffsetX", 4), 1);
  EXPECT_EQ(MotifStoreGetInt(a.getBaseDataServer(), "MotifShell.OffsetX", &value), 1);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(MotifStoreGetInt(a.getBaseDataServer(), "MotifDialog.OffsetY", &value), 0);
  EXPECT_EQ(MotifStoreGetInt(a.getBaseDataServer(), nullptr, &value), 0);
  EXPECT_EQ(MotifStoreGetInt(a.getBaseDataServer(), "MotifShell.OffsetX", nullptr), 0);
  EXPECT_EQ(MotifStoreSetInt(a.getBaseDataServer(), nullptr, 1), 0);
  EXPECT_EQ(MotifStoreGetInt(nullptr, "MotifShell.OffsetX", &value), 0);
  // The set before the operations existed and the one with a null key stored nothing.
  EXPECT_EQ(store.values.size(), 1u);
}

}  // namespace
