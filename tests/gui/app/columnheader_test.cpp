// Column header lists and their layout kept in the preferences store.
#include <gtest/gtest.h>

#include <string>

#include "basedataserver.h"
#include "columnheader.h"
#include "tempfiles.h"

namespace {

using namespace apptest;

// Builds column lists in memory to check widths, titles and sort marks, then sends a layout
// through a preferences file and reads it into a second list. The lists hold widths in pixels and
// the file holds them in characters, so storing divides by the character width and restoring
// multiplies by it.
constexpr int kChar = 7;

void fill(DcgColumnHeaderList& list) {
  list.cgAddColumn(new DcgColHeadItem("Name", 25 * kChar, SORT_ARROW_DOWN, COL_NAME));
  list.cgAddColumn(new DcgColHeadItem("Size", 16 * kChar, SORT_ARROW_DOWN, COL_SIZE));
  list.cgAddColumn(new DcgColHeadItem("Modified", 20 * kChar, SORT_ARROW_DOWN, COL_MODIFIED));
}

// Each row ties a column type to its width key, default width in characters, visibility key and
// default visibility. A null visibility key means that nothing is written for it, and the modified
// column is filed under the Created keys.
const DcgColumnLayoutKey kKeys[] = {
    {COL_NAME, "W.Fileview.Name.Width", 25, nullptr, 1},
    {COL_SIZE, "W.Fileview.Size.Width", 16, "W.Fileview.Size.Visible", 1},
    {COL_MODIFIED, "W.Fileview.Created.Width", 20, "W.Fileview.Created.Visible", 1},
};

TEST(ColumnHeaders, WidthsTitlesAndSortArrow) {
  DcgColumnHeaderList list;
  EXPECT_EQ(list.cgGetColumnWidth(COL_NAME), 0u);
  list.setSortedItem(COL_NAME);  // nothing to mark yet
  std::string longTitle(80, 'x');
  list.cgAddColumn(new DcgColHeadItem(longTitle.c_str(), 10, SORT_ARROW_DOWN, COL_NAME));
  fill(list);
  EXPECT_EQ(list.cgGetTotalWidth(), 10u + 61 * kChar);

  list.cgPrimeIterator();
  DcgColHeadItem* first = list.cgGetNextColumn();
  EXPECT_EQ(std::string(first->title), longTitle.substr(0, 63));
  EXPECT_EQ(first->visible, 1);
  EXPECT_EQ(first->sorted, 0);

  list.cgSetColumnWidth(COL_NAME, 30);  // the first of the type only
  EXPECT_EQ(list.cgGetColumnWidth(COL_NAME), 30u);
  EXPECT_EQ(list.cgGetTotalWidth(), 30u + 61 * kChar);
  list.cgSetColumnWidth(COL_PATH, 99);  // none of that type
  EXPECT_EQ(list.cgGetTotalWidth(), 30u + 61 * kChar);

  // Unlike setting a width, which changes the first column of a type only, this marks both name
  // columns.
  list.setSortedItem(COL_NAME);
  std::vector<int> sorted;
  list.cgPrimeIterator();
  while (DcgColHeadItem* c = list.cgGetNextColumn()) sorted.push_back(c->sorted);
  EXPECT_EQ(sorted, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(list.cgGetCount(), 4);
}

TEST(ColumnHeaders, LayoutStoredAndRestoredThroughTheStore) {
  TempDir dir;
  std::string path = dir.file(".tavorc");
  {
    DcgBaseDataServer store(path.c_str());
    DcgColumnHeaderList list;
    fill(list);
    list.cgSetColumnWidth(COL_SIZE, 1 * kChar + 3);  // truncated to one character
    list.cgPrimeIterator();
    // The first call steps past the name column, so the next one returns the size column, which is
    // then hidden.
    list.cgGetNextColumn();
    list.cgGetNextColumn()->visible = 0;
    cgStoreColumnLayout(&store, &list, kKeys, 3, kChar);
    store.saveAllData();
  }
  EXPECT_NE(readFile(path).find("W.Fileview.Size.Width=1\n"), std::string::npos);
  EXPECT_NE(readFile(path).find("W.Fileview.Size.Visible=0\n"), std::string::npos);
  EXPECT_EQ(readFile(path).find("Name.Visible"), std::string::npos);

  // A hand-edited width out of range is moved into 1-99.
  std::string text = readFile(path);
  // The 16 is the length of the text being replaced. If the stored default were not 20, find would
  // return npos and replace would throw.
  text.replace(text.find("Created.Width=20"), 16, "Created.Width=400");
  writeFile(path, text);
  DcgBaseDataServer store(path.c_str());
  DcgColumnHeaderList list;
  fill(list);
  cgRestoreColumnLayout(&store, &list, kKeys, 3, kChar);
  EXPECT_EQ(list.cgGetColumnWidth(COL_SIZE), 1u * kChar);
  EXPECT_EQ(list.cgGetColumnWidth(COL_MODIFIED), 99u * kChar);
  EXPECT_EQ(list.cgGetColumnWidth(COL_NAME), 25u * kChar);
  // The hidden column keeps its width but leaves the visible sum.
  EXPECT_EQ(list.cgGetTotalWidth(), (25u + 1 + 99) * kChar);
  EXPECT_EQ(list.cgGetVisibleWidth(), (25u + 99) * kChar);

  // Without a store the defaults apply.
  DcgColumnHeaderList fresh;
  fill(fresh);
  // A width of 3 pixels shows that restoring without a store writes the defaults over the current
  // widths: 16 characters of 7 pixels are 112.
  fresh.cgSetColumnWidth(COL_SIZE, 3);
  cgRestoreColumnLayout(nullptr, &fresh, kKeys, 3, kChar);
  EXPECT_EQ(fresh.cgGetColumnWidth(COL_SIZE), 16u * kChar);
  EXPECT_EQ(fresh.cgGetVisibleWidth(), 61u * kChar);
}

}  // namespace
