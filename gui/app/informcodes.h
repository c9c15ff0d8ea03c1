// The inform codes through which windows and controllers talk: a 16-bit
// code and one untyped pointer (null unless the code says otherwise),
// delivered through cgListenToInforms of a controller or ciListenToInforms
// of a window. A window passes every code it does not handle on to its
// controller with the same data.
#pragma once

enum DcgInformCode : unsigned short {
  INF_START = 3000,              // root: show the main window; data the application object
  INF_OPEN_BACKUP = 3002,        // root: open the backup window
  INF_BACKUP_CLOSED = 3003,
  INF_OPEN_RESTORE = 3004,
  INF_RESTORE_CLOSED = 3005,
  INF_OPEN_ARCHIVE = 3006,
  INF_ARCHIVE_CLOSED = 3007,
  INF_OPEN_RETRIEVE = 3008,
  INF_RETRIEVE_CLOSED = 3009,
  INF_GETTING_STARTED = 3010,
  INF_OPEN_ARCHIVE_DELETE = 3012,
  INF_ARCHIVE_DELETE_CLOSED = 3013,
  INF_OPEN_ACCESS_RULES = 3014,
  INF_DELETE_FILESPACES = 3016,
  INF_OPEN_MGMT_CLASSES = 3018,
  INF_MGMT_CLASSES_CLOSED = 3019,
  INF_CONNECTION_INFO = 3020,
  INF_CHANGE_PASSWORD = 3021,
  INF_BACKUP_DOMAIN = 3022,      // incremental backup of the default domain, no selection window
  INF_HUB_NORMAL = 3100,         // hub: show the normal main window
  INF_HUB_SMALL = 3101,          // hub: show the small main window
  INF_BACKUP_SHOW = 3200,        // backup controller: open or raise its selection window
  INF_BACKUP_RUN = 3201,
  INF_PROGRESS_LESS = 3202,      // activity controller; it passes other codes to its parent
  INF_PROGRESS_MORE = 3204,
  INF_BACKUP_CLOSE = 3205,
  INF_ESTIMATE = 3206,
  INF_BACKUP_DOMAIN_RUN = 3208,
  INF_ARCHIVE_SHOW = 3400,       // result 0 when shown
  INF_ARCHIVE_RUN = 3401,
  INF_ARCHIVE_CLOSE = 3402,
  INF_STOPPED = 3500,
  INF_FAILED_LIST = 3501,
  INF_SKIP = 3502,               // data the object's name; reply 159 when accepted
  INF_PROGRESS_CHANGED = 3505,
  INF_SHOW = 3600,               // restore, retrieve, archive delete, file space delete, classes
  INF_PERFORM = 3601,
  INF_CLOSE = 3602,
  INF_STATUS_TEXT = 3603,        // data the text
  INF_ACTIVE_INACTIVE = 3604,
  INF_POINT_IN_TIME = 3609,
  INF_FILTER_BUTTON = 3610,      // data an int, read through the pointer
  INF_ITEM_HIGHLIGHTED = 3700,
  INF_ACCESS_RULES_SHOW = 3800,
  INF_ACCESS_RULES_CLOSE = 3801,
  INF_SET_USER = 3802,           // choose another node to act for
  INF_FAILED_LIST_GONE = 3900,
  INF_RESTARTABLE = 4000,        // the restore controller returns -1 when it shows nothing
  INF_SELECTION_CHANGED = 4100,
};
