// The generic list box.

#include "listbox.h"

#include "listdrawingengines.h"
#include "motifdrawingcontext.h"
#include "motutil.h"
#include "range.h"

// Connects the cell list's plain function callbacks to virtual methods. The constructor registers
// four static functions with the box as client data; each casts it back and calls the matching
// method, so a derived box only overrides. The box owns its column list, which supplies the cell
// width and is passed to the header and cell drawing. Rows keep only a pointer to their record, so
// the record must live as long as its row.
DListBox::DListBox(MotifComponent* parent, const char* name, MotifApplication* application, int width, int height)
    : MotifCellList(parent, name, application, width, height), columns(new DcgColumnHeaderList) {
  setDrawFunction(draw_cell_cb, this);
  setClickFunction(click_cell_cb, this);
  setGetCellWidthFunction(get_width_cb, this);
  setColumnDrawFunction(draw_column_header_cb, this);
}

DListBox::~DListBox() { delete columns; }

void DListBox::ciAddColHeader(DcgColHeadItem* item) {
  // A refused item is deleted here, so the caller must not use it after the call unless it knows
  // it was accepted.
  if (columns->cgAddColumn(item) != 0) delete item;
}

// Adding a column does not do this, so it must be called once the columns are set up or changed.
void DListBox::ciForceSizeRecalc() { setCellWidth(static_cast<int>(columns->cgGetVisibleWidth())); }

void DListBox::ciDeleteAllItems() { removeAllCellEntries(); }

void DListBox::ciAddItem(unsigned int position, const void* data, zqBool_t refresh) {
  addCellEntry(const_cast<void*>(data), nullptr, static_cast<int>(position));
  // Passing false while adding many rows and refreshing once at the end avoids a redraw per row.
  if (refresh) Refresh();
}

void DListBox::ciAddItemToEnd(const void* data, zqBool_t refresh) { ciAddItem(getNumberOfCells(), data, refresh); }

void DListBox::ciAddItemToEnd(const void* data, MotifCellDrawFunction draw, zqBool_t refresh) {
  // Calls addCellEntry directly because ciAddItem passes a null draw function, which selects the
  // box's normal drawing.
  addCellEntry(const_cast<void*>(data), draw, getNumberOfCells());
  if (refresh) Refresh();
}

void DListBox::ciSetModifiedCallback(DListBoxModifiedCallback fn, void* data) {
  modified = fn;
  modifiedData = data;
}

void DListBox::DrawCell(void* data, Range* cell, int index) {
  DDrawOptions options;
  options.highlighted = getHighlight(index) ? bTrue : bFalse;
  DrawCellContents(data, cell, options, drawingContext, columns);
}

void DListBox::DrawCellContents(void* data, Range* cell, DDrawOptions options, MotifDrawingContext* c,
                                DcgColumnHeaderList*) {
  if (!cell || !c) return;
  // The background is filled before the text is tested, so a row with null or empty text is still
  // cleared and shows its highlight.
  DListDrawingEngineBase::FillRect(
      cell, static_cast<unsigned>(DListDrawingEngineBase::backgroundPixel(c, options.highlighted)), c);
  auto* text = static_cast<const char*>(data);
  if (!text || !*text) return;
  DListDrawingEngineBase::useText(c, DListDrawingEngineBase::textPixel(c, options.highlighted));
  DListDrawingEngineBase::ciSetClipRectangle(c, cell);
  int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
  MotUtilDrawString(c, cell->x, DRowGeometry(*cell, 0).baseline(ascent, descent), text);
  // Lifts the clipping again, so that later drawing in the shared context is not confined to this
  // cell.
  DListDrawingEngineBase::ciSetClipRectangle(c);
}

// Without sorted mode the shared header draws as a list box wants it: no
// arrow, titles a third of the height in.
void DListBox::DrawColumnHeader(Range* header) {
  if (header) ciDrawColumnHeaderContents(nullptr, *header, 0, drawingContext, columns);
}

void DListBox::draw_cell_cb(void* box, void* data, Range* cell, int index) {
  auto* self = static_cast<DListBox*>(box);
  // A row added with its own draw function keeps it.
  MotifCellDrawFunction own = self->model.valid(index) ? self->model.entry(index)->draw : nullptr;
  // The comparison with draw_cell_cb prevents endless recursion if a row carries this very
  // function as its own.
  if (own && own != draw_cell_cb)
    own(box, data, cell, index);
  else
    self->DrawCell(data, cell, index);
}
void DListBox::click_cell_cb(void* box, void* data, int index, int kind) {
  static_cast<DListBox*>(box)->ClickCell(data, index, kind);
}
int DListBox::get_width_cb(void* box, void* data) { return static_cast<DListBox*>(box)->GetCellWidth(data); }
void DListBox::draw_column_header_cb(void* box, void*, Range* header, int) {
  static_cast<DListBox*>(box)->DrawColumnHeader(header);
}
