// The information window.

#include "objinformation.h"

#include <grp.h>
#include <pwd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "attrib.h"
#include "date.h"
#include "help.h"
#include "motifapplication.h"
#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "objectinformation.h"
#include "soup.h"

namespace {

enum : int {
  kMsgTitle = 15361,
  kMsgClose = 15377,
  kMsgHelp = 15820,
  kMsgBackupDate = 15670,
  kMsgArchiveDate = 15671,
  kMsgLastBackup = 15676,
};
// Captions of rows 1 to 10; row 7 changes with the tree.
constexpr int kCaptionMsgs[DObjInformation::kCaptions] = {15358, 15364, 15357, 15367, 15369,
                                                          15368, kMsgBackupDate, 15677, 15365, 15366};
constexpr int kMargin = 4;

// Copies into a whole array whose size the compiler deduces, so it takes no plain pointer as
// target. Longer text is cut to N - 1 characters and null gives an empty text.
template <size_t N>
void put(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src ? src : "");
}

// Gives the icon name for a node type; types not listed get the general "descrp32". ciSetData uses
// "info32" instead when there is no node at all.
const char* pictureOf(unsigned char type) {
  switch (type) {
    case NODE_FILESPACE: case NODE_LOCAL_GROUP: case NODE_REMOVABLE_GROUP: return "drive32";
    case NODE_DIRECTORY: return "pqwfld32";
    case NODE_FILE: return "file32";
    case NODE_NETWORK_GROUP: return "netwrk32";
    default: return "descrp32";
  }
}

}  // namespace

// Builds the empty table once. The tree is not used here, because ciSetData is handed the tree
// with each node it shows.
DObjInformation::DObjInformation(MotifComponent* parent, DcgFileSystemTree*) : DBaseWindow(parent, "res2700") {
  MotifApplication* app = ciSoupApplication();
  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1041", kMsgClose, close_button_cb, this, 1);
  buttons->AddButton("res2700", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();

  // The picture stands beside the whole table, so that each caption stays
  // on the line of its value.
  MotifLineForm* row = nullptr;
  getForm()->addRowForm(row, "information");
  if (row) {
    row->setBorderAndMargin(0, kMargin);
    MotifLineForm *pictureColumn = nullptr, *left = nullptr, *right = nullptr;
    row->addColumnForm(pictureColumn, "picture");
    row->addColumnForm(left, "captions");
    row->addColumnForm(right, "values");
    if (pictureColumn) {
      picture = new ("DObjInformation", "MotifIcon", "picture") MotifIcon(pictureColumn, "InfoIcon", "info32", app);
      if (picture) *pictureColumn += picture;
      pictureColumn->Arrange(-2);
    }
    char name[16];
    if (left) {
      // Row 0 holds the name and has no caption, so a blank label fills its place. This shifts the
      // columns by one: captions[i] stands beside values[i + 1], and captions[6] belongs to
      // values[7], the server date.
      if (auto* blank = new ("DObjInformation", "MotifLabel", "blank") MotifLabel(left, "left0", " ", 'R'))
        *left += blank;
      for (int i = 0; i < kCaptions; ++i) {
        std::snprintf(name, sizeof name, "left%d", i + 1);
        // The widget name serves as a first text and is replaced by the message below.
        captions[i] = new ("DObjInformation", "MotifLabel", "caption") MotifLabel(left, name, name, 'R');
        if (captions[i]) {
          *left += captions[i];
          captions[i]->setLabel(kCaptionMsgs[i]);
        }
      }
      left->Arrange(-2);
    }
    if (right) {
      for (int i = 0; i < kValues; ++i) {
        std::snprintf(name, sizeof name, "right%d", i);
        values[i] = new ("DObjInformation", "MotifLabel", "value") MotifLabel(right, name, name, 'L');
        if (values[i]) *right += values[i];
      }
      right->Arrange(-2);
    }
    row->Arrange(-2);
  }
  getForm()->Arrange(-2);
  DUnxHelp::InstallHelpCallback(widget);
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
}

// Falls back to the application object as parent, and gives null when that is missing too.
DObjInformation* DObjInformation::CreateObjInformation(MotifComponent* parent, DcgFileSystemTree* tree) {
  if (!parent) parent = ciSoupApplication();
  if (!parent) return nullptr;
  return new ("DObjInformation::CreateObjInformation", "DObjInformation", "window") DObjInformation(parent, tree);
}

DObjInformation* DObjInformation::ciCreateObjInformation(MotifComponent* parent, DBaseWindow* owner,
                                                         DcgFileSystemTree* tree) {
  DObjInformation* window = CreateObjInformation(parent, tree);
  if (!window) return nullptr;
  // The owner is stored before the window is shown.
  window->ownerWindow = owner;
  window->manage();
  return window;
}

// Refills the window for another node. The texts that come from the node itself are worked out
// here, the others come from the DcgObjectInformation made on the first line, and setFields then
// writes them all to the labels.
void DObjInformation::ciSetData(DcgBaseNode* node, void* item, DcgFileSystemTree* tree) {
  DcgObjectInformation info(node, item, tree);
  nodeShown = node;
  volume = 0;
  // Reset first, so that a node without attributes, such as a file space, does not keep the owner,
  // group and change time of the file shown before.
  put(ownerText, "-");
  put(groupText, "-");
  put(changeText, "-");
  const char* pictureName = "info32";
  nameShown = "-";
  if (node) {
    pictureName = pictureOf(node->type);
    if (node->type == NODE_FILESPACE) volume = 1;
    if ((node->type == NODE_DIRECTORY || node->type == NODE_FILE) && node->attrib) {
      // getpwuid and getgrgid return storage that a later call may overwrite, so the names are
      // copied at once. A uid of 1234 without an entry is shown as "1234".
      const AttribDep& dep = node->attrib->dep;
      // An id this machine has no name for is shown as its number.
      if (const struct passwd* p = getpwuid(dep.uid)) put(ownerText, p->pw_name);
      else std::snprintf(ownerText, sizeof ownerText, "%u", dep.uid);
      if (const struct group* g = getgrgid(dep.gid)) put(groupText, g->gr_name);
      else std::snprintf(groupText, sizeof groupText, "%u", dep.gid);
      const time_t changed = static_cast<time_t>(dep.ctime);
      char text[DATE_TIME_TEXT_SIZE] = "";
      put(changeText, dateTimeToString(&changed, text));
    }
    nameShown = info.name;
    // Drops the leading slash, so "/home" is shown as "home"; a name that is just "/" stays, since
    // nothing would be left of it.
    if (std::strlen(nameShown) > 1 && nameShown[0] == '/') ++nameShown;
  }
  if (picture) picture->setIcon(pictureName);
  setFields(info);
  if (MotifApplication* app = ciSoupApplication()) app->Update(1);
}

// The order of this array is the row order of the window: a new row needs its place here, in
// kCaptionMsgs and in the two counts.
void DObjInformation::setFields(const DcgObjectInformation& info) {
  const char* shown[kValues] = {nameShown,     info.kindText, info.sizeText, info.fullName,
                                info.modTime,  info.accTime,  changeText,    info.serverDate,
                                info.mgmtClass, ownerText,    groupText};
  for (int i = 0; i < kValues; ++i)
    if (values[i]) values[i]->setLabel(shown[i]);
  // Without a tree the operation is not known, so row 7 keeps the caption it has.
  if (info.operation == DcgObjectInformation::kNoTree || !captions[6]) return;
  int caption = kMsgBackupDate;
  // A file space is tested first and wins over the operation: in an archive tree it gets message
  // 15676, while a file there gets 15671. Trees of other operations use the backup date, 15670.
  if (volume) caption = kMsgLastBackup;
  else if (info.operation == cliArchive || info.operation == cliArchiveDelete || info.operation == cliRetrieve)
    caption = kMsgArchiveDate;
  captions[6]->setLabel(caption);
}

void DObjInformation::setSelectionCallback(SelectionCallback cb, void* data) {
  selectionCallback = cb;
  selectionData = data;
}

// Reports the node last given to ciSetData, which may be null, always with state 1. Without a
// callback nothing happens.
void DObjInformation::ChangeSelectState() {
  if (selectionCallback) selectionCallback(selectionData, nodeShown, 1);
}

void DObjInformation::selected_button_cb(Widget, void* self, void*) {
  static_cast<DObjInformation*>(self)->ChangeSelectState();
}

// Hides the window through CloseButton and keeps the object, so it can be refilled and shown
// again.
void DObjInformation::close_button_cb(Widget, void* self, void*) { static_cast<DObjInformation*>(self)->CloseButton(); }
