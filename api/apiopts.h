// The interface library's option sources and option reports.
//
// Sources, in the order read: the user options file, the caller's
// configuration file (an update of the client options), the caller's
// option string, the system options file (its server stanza).
//
// The option string: tokens apart by white space, each of the form
// -KEYWORD=value (the first character is dropped unread); a value may be
// quoted with ' or " to hold blanks. Five keywords are the library's own:
// FROMNODE and FROMOWNER (1 to 63 characters), FASTQUERYBACKUP,
// ALLOWWILDCARDCH and E2AOBJNAME (yes/YES or no/NO exactly); any other is
// checked and stored as a line of an options file would be. The string
// stops at its first bad option; the options before it stay set.
#pragma once

#include <string>

#include "zqvapi.h"

struct optionObject;
struct optError;
struct clientOptions;

// The file name an option-string error is reported under.
constexpr const char kOptionStringName[] = "OPTIONS STRING";

extern "C" {

// Reads the sources in order: 0, or the first error after it was logged.
int SetAPIConfigOptions(optionObject* options, const char* configFile, const char* optionString);

// 0; 177 for a quote not closed in a value (nothing recorded); 400 with
// the error record holding line number 1, the whole string (passwords
// masked) as the line and the keyword as the token.
int ParseOptString(optionObject* options, const char* optionString, optError* err);

// Logs the messages of one option error into the error log and frees err.
void ApiReportOptionError(int16_t rc, optError* err);

}

// The option string with the value of every password option replaced by
// a mask, for the error log and the trace.
std::string apiMaskOptionString(const char* optionString);

// The report from an option block.
void apiFillOptionReport(ApiOptionReport* report, const clientOptions* o);
