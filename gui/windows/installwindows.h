// The windows' side of gui/app's window makers (windowmakers.h): one call,
// made at start-up before the application object exists, installs every
// slot that a window of this folder fills.
#pragma once

void ciInstallWindowMakers();
