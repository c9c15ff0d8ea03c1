/*
 * Fills one row form with picture buttons: the constructor obtains the row, AddButton appends to
 * it and Arrange lays it out, and the last two do nothing without a row.
 */
#include "toolbar.h"

#include "motificonbutton.h"
#include "motiflineform.h"
#include "soup.h"

namespace {
constexpr int kButtonGap = 10;
constexpr int kCompact = -2;
}  // namespace

DToolBar::DToolBar(MotifLineForm* parent, void* data) : application(ciSoupApplication()), defaultData(data) {
  parent->addRowForm(row, nullptr);
}

MotifIconButton* DToolBar::AddButton(const char* iconName, const char* resourceName, MotifCallback callback,
                                     void* data) {
  if (!row) return nullptr;
  // Null data is replaced by defaultData, so a callback receives null only when both are null.
  auto* b = new ("DToolBar::AddButton", "MotifIconButton", "button")
      MotifIconButton(row, resourceName, iconName, application, callback, data ? data : defaultData);
  if (!b) return nullptr;
  *row += b;
  if (row->indexOf(b) < 0) {  // the row could not grow: the button is still ours
    delete b;
    return nullptr;
  }
  row->addSpace(kButtonGap);
  return b;
}

void DToolBar::Arrange() {
  if (!row) return;
  row->Arrange(kCompact);
  row->setBorderAndMargin(1, 6);
}
