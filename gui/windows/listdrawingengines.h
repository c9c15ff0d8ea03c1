// The drawing engines of the tree and list views, one per kind of node:
// directories and local file spaces, server file spaces, files (column by
// column), and the grouping nodes (machine, local, removable, network,
// archive description). A tree keeps them by node type. Also the column
// header that every view and list box draws.
#pragma once

#include "listdrawingenginebase.h"

class DListDrawingDirectory : public DListDrawingEngineBase {
 public:
  void ciDrawCellContents(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context,
                          DcgColumnHeaderList* columns) override;
  int ciGetCellWidth(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context) override;

 protected:
  // The row of a directory or file space: name, open triangle, marker.
  void drawTreeRow(DcgBaseNode* node, Range& cell, DDrawOptions* o, MotifDrawingContext* c);
};

// Server file spaces draw as directories do.
class DListDrawingVolume : public DListDrawingDirectory {
 public:
  void ciDrawCellContents(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context,
                          DcgColumnHeaderList* columns) override;
};

class DListDrawingFile : public DListDrawingEngineBase {
 public:
  void ciDrawCellContents(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context,
                          DcgColumnHeaderList* columns) override;

  // The text a column shows for the file (name and path columns aside);
  // out holds kTextRoom bytes.
  static constexpr int kTextRoom = 1024;
  static void columnText(DcgBaseNode* node, int itemType, int operation, char* out);
};

class DListDrawingBaseNode : public DListDrawingEngineBase {
 public:
  void ciDrawCellContents(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context,
                          DcgColumnHeaderList* columns) override;
  int ciGetCellWidth(void* node, Range& cell, DDrawOptions* options, MotifDrawingContext* context) override;
};

// The header of a view or list box over its visible columns; the first
// and third arguments are not used.
void ciDrawColumnHeaderContents(void* unused, Range& header, unsigned int unusedPixel, MotifDrawingContext* context,
                                DcgColumnHeaderList* columns);
void FillRect(Range* r, unsigned int pixel, MotifDrawingContext* context);
