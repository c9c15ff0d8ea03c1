// The owner-drawn multi-column list of the windows that show records that
// are not tree nodes (failed objects, restartable restores, policy
// information). Each row holds one pointer to a record of the owning
// window; a derived list box draws the record column by column in
// DrawCellContents. The base draws a row whose data is a text.
#pragma once

#include "columnheader.h"
#include "drawoptions.h"
#include "motifcelllist.h"

class DBaseWindow;

// What a derived list box tells its modified callback.
enum DListBox_ModifiedItem : int { LISTBOX_SELECTED = 0, LISTBOX_UNSELECTED = 1 };
using DListBoxModifiedCallback = void (*)(void* data, DListBox_ModifiedItem kind);

class DListBox : public MotifCellList {
 public:
  DListBox(MotifComponent* parent, const char* name, MotifApplication* application, int width, int height);
  ~DListBox() override;

  virtual void ciInitialize(DBaseWindow*) {}
  // The list takes the item (deleted when it cannot be added).
  virtual void ciAddColHeader(DcgColHeadItem* item);
  // Fixed cell width: the visible columns' widths.
  virtual void ciForceSizeRecalc();
  virtual void ciDeleteAllItems();
  virtual void ciAddItem(unsigned int position, const void* data, zqBool_t refresh);
  virtual void ciAddItemToEnd(const void* data, zqBool_t refresh);
  // A row drawn by its own function (given the list box as client data).
  virtual void ciAddItemToEnd(const void* data, MotifCellDrawFunction draw, zqBool_t refresh);
  virtual void ciSetModifiedCallback(DListBoxModifiedCallback fn, void* data);
  virtual void ClickCell(void*, int, int) {}
  virtual void DrawCell(void* data, Range* cell, int index);
  virtual void DrawColumnHeader(Range* header);
  virtual int GetCellWidth(void*) { return -1; }
  virtual void SelectionChanged() {}
  virtual void DrawCellContents(void* data, Range* cell, DDrawOptions options, MotifDrawingContext* context,
                                DcgColumnHeaderList* columns);

  DcgColumnHeaderList* ciGetColumnList() { return columns; }

  static void draw_cell_cb(void* box, void* data, Range* cell, int index);
  static void click_cell_cb(void* box, void* data, int index, int kind);
  static int get_width_cb(void* box, void* data);
  static void draw_column_header_cb(void* box, void*, Range* header, int);

 protected:
  DcgColumnHeaderList* columns;
  DListBoxModifiedCallback modified = nullptr;
  void* modifiedData = nullptr;
};
