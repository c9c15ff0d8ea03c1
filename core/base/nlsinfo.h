// National-language information: the table of string operations that all
// string handling of the core goes through, the display formats chosen by
// DATEFORMAT, TIMEFORMAT and NUMBERFORMAT, and the EBCDIC tables.
#pragma once

#include <cstddef>

enum { NLS_FMT_SIZE = 12, NLS_AMPM_SIZE = 8 };

struct NlsInfoObject {
  int codeSetKind;  // 1 single-byte, the only kind here
  char dateSep;
  char timeSep;
  char thousandSep;
  char decimalSep;
  char decimalSep2;  // a copy of decimalSep
  char dateFmtStr[NLS_FMT_SIZE];  // strftime patterns
  char timeFmtStr[NLS_FMT_SIZE];
  char amStr[NLS_AMPM_SIZE];
  char pmStr[NLS_AMPM_SIZE];

  // The three length slots all give the byte length on a single-byte code set.
  size_t (*strLen)(const char* s);
  size_t (*strByteLen)(const char* s);
  size_t (*strCharLen)(const char* s);
  int (*strIsEmpty)(const char* s);
  char* (*strCat)(char* dst, const char* src);
  char* (*strnCat)(char* dst, const char* src, size_t n);
  char* (*strCpy)(char* dst, const char* src);
  char* (*strnCpy)(char* dst, const char* src, size_t n);
  int (*strCmp)(const char* a, const char* b);
  int (*strnCmp)(const char* a, const char* b, size_t n);
  char* (*strChr)(const char* s, int c);
  char* (*strrChr)(const char* s, int c);
  size_t (*strSpn)(const char* s, const char* accept);
  size_t (*strcSpn)(const char* s, const char* reject);
  char* (*strPbrk)(const char* s, const char* accept);
  char* (*strStr)(const char* s, const char* find);
  char* (*strTok)(char* s, const char* delim);  // one tokenising loop at a time
  char* (*strDup)(const char* s);
  int (*striCmp)(const char* a, const char* b);
  char* (*strUpper)(char* s);
  char* (*strLower)(char* s);
  char* (*charAdv)(const char* p);
  char* (*charBack)(const char* start, const char* p);
  int (*charSize)(void);
  int (*isSpace)(const char* p);
  int (*isSBCSStr)(void);
  int (*initCS)(void);
  int (*csSpace)(void);
  int (*getcType)(void);
  int (*setDateFmt)(NlsInfoObject* info, int dateFormat);
  int (*setTimeFmt)(NlsInfoObject* info, int timeFormat);
  int (*isAlpha)(int c);
  int (*isLower)(int c);
  int (*isUpper)(int c);
  int (*toLower)(int c);
  int (*toUpper)(int c);
};

extern "C" {

// The process's object once newNlsInfoObject has run; NULL before and after.
extern NlsInfoObject* nls;

extern const unsigned char asciitoebcdic[256];
extern const unsigned char ebcdictoascii[256];

NlsInfoObject* newNlsInfoObject(void);
// Installs the operations and the "not set" formats (DATEFORMAT 0,
// TIMEFORMAT 0, NUMBERFORMAT 1) until the repository or the options say more.
int initNlsInfoObject(NlsInfoObject* info);
int destroyNlsInfoObject(NlsInfoObject* info);
// nls, or while there is none a filled object with the "not set" formats,
// for the routines that must still parse and format before start-up.
const NlsInfoObject* nlsInfoOrDefault(void);
int nlsTerm(void);
int psEnvInit(void);
void psOEMToAnsi(void);

// The option layer and the repository pass the option's number: DATEFORMAT
// 0-5, TIMEFORMAT 0-4. Any other number keeps the current pattern.
int setDateFmt(NlsInfoObject* info, int dateFormat);
int setTimeFmt(NlsInfoObject* info, int timeFormat);
// NUMBERFORMAT 1-6 sets the separators and gives 0; any other number
// changes nothing and gives -1, so that each caller reports it its own way.
int setNumberFmt(NlsInfoObject* info, int numberFormat);

int psSBCSStrIsEmpty(const char* s);
char* psSBCSStrChr(const char* s, int c);
char* psSBCSStrrChr(const char* s, int c);
char* psSBCSStrDup(const char* s);
int psSBCSStriCmp(const char* a, const char* b);
char* psSBCSStrUpper(char* s);
char* psSBCSStrLower(char* s);
char* psSBCSCharAdv(const char* p);
char* psSBCSCharBack(const char* start, const char* p);
int psSBCSCharSize(void);
int psSBCSIsSpace(const char* p);
int psSBCSIsSBCSStr(void);
int psSBCSInitCS(void);
int psSBCSCSSpace(void);
int psSBCSGetcType(void);
int psSBCSIsAlpha(int c);
int psSBCSIsLower(int c);
int psSBCSIsUpper(int c);
int psSBCSToLower(int c);
int psSBCSToUpper(int c);

}
