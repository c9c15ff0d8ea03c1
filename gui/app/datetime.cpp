// The date value and its text.

#include "datetime.h"

#include <cstdio>

#include "heap.h"

static const char trSrcFile[] = "datetime.cpp";

// The member initialiser has already made text null, so the setter skips its free on this first
// call.
DcgDateTime::DcgDateTime(zqDate_t d) { cgSetDateTime(d); }

DcgDateTime::~DcgDateTime() {
  if (text) ZQV_FREE(text);
}

void DcgDateTime::cgSetDateTime(zqDate_t d) {
  date = d;
  if (text) ZQV_FREE(text);
  text = nullptr;
  nfDate wire;
  dateZqdateToNfdate(&date, &wire);
  char dateText[DATE_TEXT_SIZE] = "", timeText[DATE_TEXT_SIZE] = "";
  dateFmt(&wire, dateText, timeText);
  char joined[DATE_TIME_TEXT_SIZE];
  std::snprintf(joined, sizeof joined, "%s %s", dateText, timeText);
  text = ZQV_STRDUP(joined);
}

zqDate_t DcgDateTime::cgGetDateTime() { return date; }

// The object keeps ownership: the next cgSetDateTime or the destructor frees this text, so a
// pointer must not be held across either.
char* DcgDateTime::cgGetDateTimeString() { return text; }
