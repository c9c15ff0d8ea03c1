// How the repository's texts reach the user: modal message boxes of four
// styles, the output callbacks through which the core's printed messages
// arrive, and the text lookup the toolkit uses for every label given as a
// message number.
#pragma once

// Box styles and what the box functions return for them.
enum {
  MSG_STYLE_WARNING = 1,      // one OK button; 1
  MSG_STYLE_CONTINUE = 2,     // OK and cancel; 1 for OK, else 0
  MSG_STYLE_INFORMATION = 3,  // one OK button; 1
  MSG_STYLE_QUESTION = 4,     // yes and no; 1 for yes, else 0
};

// Message msgNo without inserts, with its identifier for the severities
// that have one (and in the error log for W, E, S), shown as
// msgAlertBoxString shows it.
int msgAlertBoxNLS(unsigned short msgNo, int style, const char* title);
// text in a modal box of style under title (null: message 15322); both are
// cut to 999 characters. Another style shows nothing and gives 0; an empty
// text shows nothing and gives 1 for styles 1 and 3, 0 for 2 and 4.
int msgAlertBoxString(const char* text, int style, const char* title);

// The four boxes: the number of the button pressed (1 or 2); 0 and
// nothing shown for an empty text or without an application object.
int msg_DoWarningBox(const char* text, const char* title);
int msg_DoContinueBox(const char* text, const char* title);
int msg_DoInfoBox(const char* text, const char* title);
int msg_DoQuestionBox(const char* text, const char* title);

// Output callback of severities 4 to 8: a warning box titled by message
// 15640; the repository layer's own texts for a repository it cannot use
// get a plain "error" box, since no message can be fetched then.
void msgAlertString(char* text);
// Output callback of severities 0 to 3: no box for these.
void msgInfoString(char* text);

// DGuiUtil::ciGetNLSMessage(msgNo); the second is the toolkit's lookup,
// installed with MotifMessageSetFunction (its client data is not used).
char* dUnxTextGet(int msgNo);
char* dUnxTextGetCB(void* clientData, int msgNo);
