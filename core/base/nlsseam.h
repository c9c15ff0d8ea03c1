// Stand-in for the national-language information object (its formats,
// separators and dates) until that component lands. Each routine here maps
// onto one of its calls, named beside it, and goes away with it.
#pragma once

struct NlsInfoObject;

// newNlsInfoObject + initNlsInfoObject; NULL while the stand-in is in use.
NlsInfoObject* nlsSeamNewInfo(void);
// destroyNlsInfoObject.
void nlsSeamDestroyInfo(NlsInfoObject* info);
// setDateFmt / setTimeFmt from the current DATEFORMAT / TIMEFORMAT values.
void nlsSeamSetDateFmt(void);
void nlsSeamSetTimeFmt(void);
// The separators of NUMBERFORMAT.
void nlsSeamSetNumberSeparators(char thousands, char decimal);
// dateLocal + dateFmt: the current date and time texts (12-byte buffers).
void nlsSeamNow(char* date, char* time);
// dateParse + dateSub: whole days from the date that the first ten
// characters of text give in the current date format to today (0 for a
// date after today); -1 when they are not a date.
int nlsSeamDaysBefore(const char* text);
