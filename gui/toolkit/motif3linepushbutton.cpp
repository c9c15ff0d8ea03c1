// A button with three lines of text beside it.

#include "motif3linepushbutton.h"

#include "motifapplication.h"
#include "motificonbutton.h"
#include "motiflabel.h"
#include "motifmessage.h"

// Builds a row with a button first and a column of three labels second, and lets the label column
// take the spare width. Every constructor stores the callback, makes the button, calls addLines to
// create and fill the label column, and ends with finish, which adds that column to the row,
// arranges it and manages the form. The order matters because the stretching child is chosen by
// its index. A part that could not be allocated stays null, and the later steps and setters test
// for that. The constructors differ in the kind of button and in whether the lines come as texts
// or as message numbers.
Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* n, const char* line1,
                                           const char* line2, const char* line3, MotifCallback cb, void* data)
    : MotifLineForm(parent, n, 'R', 0), callback(cb), clientData(data) {
  button = new ("Motif3LinePushButton", "MotifPushButton", "button") MotifPushButton(this, nullptr, " ", cb, data);
  const char* texts[3] = {line1, line2, line3};
  addLines(texts, nullptr);
  if (button) *this += button;
  finish(nullptr);
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* n, MotifApplication* app,
                                           const char* iconName, const char* line1, const char* line2,
                                           const char* line3, MotifCallback cb, void* data)
    : MotifLineForm(parent, n, 'R', 0), callback(cb), clientData(data) {
  // Reads the callback and clientData members, so both must be set in the initialiser list before
  // this call.
  placePictureButton(app, iconName, nullptr, nullptr, false);
  const char* texts[3] = {line1, line2, line3};
  addLines(texts, nullptr);
  finish(app);
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* n, MotifApplication* app,
                                           const char* iconName, int message1, int message2, int message3,
                                           MotifCallback cb, void* data)
    : MotifLineForm(parent, n, 'R', 0), callback(cb), clientData(data) {
  placePictureButton(app, iconName, nullptr, nullptr, false);
  const int numbers[3] = {message1, message2, message3};
  // Only the numbers are handed over; addLines looks up each text just before it makes the label.
  addLines(nullptr, numbers);
  finish(app);
}

Motif3LinePushButton::Motif3LinePushButton(MotifComponent* parent, const char* n, MotifApplication* app,
                                           const char* normalIcon, const char* armedIcon,
                                           const char* insensitiveIcon, int message1, int message2, int message3,
                                           MotifCallback cb, void* data)
    : MotifLineForm(parent, n, 'R', 0), callback(cb), clientData(data) {
  // The final true selects the button constructor that takes three icon names; with false the
  // armed and insensitive names are not used.
  placePictureButton(app, normalIcon, armedIcon, insensitiveIcon, true);
  const int numbers[3] = {message1, message2, message3};
  addLines(nullptr, numbers);
  finish(app);
}

void Motif3LinePushButton::placePictureButton(MotifApplication* app, const char* normal, const char* armed,
                                              const char* insensitive, bool threePictures) {
  MotifLineForm* buttonForm = nullptr;
  addColumnForm(buttonForm, "MotifIconButton:buttonFormP");
  // Without the column there is no button, yet construction goes on and the text lines still
  // appear.
  if (!buttonForm) return;
  if (threePictures)
    button = new ("Motif3LinePushButton", "MotifIconButton", "button")
        MotifIconButton(buttonForm, nullptr, normal, armed, insensitive, app, callback, clientData);
  else
    button = new ("Motif3LinePushButton", "MotifIconButton", "button")
        MotifIconButton(buttonForm, nullptr, normal, app, callback, clientData);
  if (button) *buttonForm += button;
  buttonForm->addSpace(1);
  // -2 gives the stretch to the last child, here the space added after the button, so the button
  // keeps its natural height at the top.
  buttonForm->Arrange(-2);
}

// Each message text is used before the next is looked up: the lookup may
// hand back one shared buffer.
void Motif3LinePushButton::addLines(const char* const* texts, const int* numbers) {
  // The column is a child of this form from here on, but it joins the row only in finish, after
  // the button.
  linesForm = new ("Motif3LinePushButton", "MotifLineForm", "lines") MotifLineForm(this, nullptr, 'C', 0);
  if (!linesForm) return;
  static const char* const tags[3] = {"label1", "label2", "label3"};
  for (int i = 0; i < 3; i++) {
    // numbers is read only when texts is null, so one of the two must be given, with three
    // entries.
    const char* text = texts ? texts[i] : MotifMessage(numbers[i]);
    lines[i] = new ("Motif3LinePushButton", "MotifLabel", tags[i]) MotifLabel(linesForm, nullptr, text ? text : "", 'L');
    if (lines[i]) *linesForm += lines[i];
  }
  // -1 asks for equal shares: three labels take positions 0 to 1, 1 to 2 and 2 to 3 of a base of
  // 3.
  linesForm->Arrange(-1);
}

void Motif3LinePushButton::finish(MotifApplication* app) {
  if (linesForm) *this += linesForm;
  // Index 1 is the label column when the button came first, so the button keeps its natural width
  // and the texts get the rest.
  Arrange(1);
  // The plain text button passes a null app and keeps the form's own border and margin. Otherwise
  // half a character is used, rounded down: an average width of 7 gives 3.
  if (app) setBorderAndMargin(0, app->getAverageCharWidth() / 2);
  manage();
}

// The range test must come before lines[line] is read; a label that could not be made is skipped
// like a line number out of range.
void Motif3LinePushButton::setText(int line, const char* text) {
  if (line >= 0 && line < 3 && lines[line]) lines[line]->setLabel(text);
}

void Motif3LinePushButton::setCallback(MotifCallback cb, void* data) {
  callback = cb;
  clientData = data;
  // The button was given its own callback and data when it was made, so changing the members alone
  // would leave it calling the old one.
  if (button) button->setCallback(cb, data);
}
