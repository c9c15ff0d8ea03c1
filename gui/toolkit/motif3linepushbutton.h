// A button (plain or with a picture) beside a column of three text lines.
#pragma once

#include "motifbutton.h"
#include "motiflineform.h"

class MotifApplication;
class MotifLabel;

class Motif3LinePushButton : public MotifLineForm {
 public:
  // A text button showing one blank.
  Motif3LinePushButton(MotifComponent* parent, const char* name, const char* line1, const char* line2,
                       const char* line3, MotifCallback cb, void* data);
  // A picture button kept at the top of its own column.
  Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* application,
                       const char* iconName, const char* line1, const char* line2, const char* line3,
                       MotifCallback cb, void* data);
  Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* application,
                       const char* iconName, int message1, int message2, int message3, MotifCallback cb,
                       void* data);
  Motif3LinePushButton(MotifComponent* parent, const char* name, MotifApplication* application,
                       const char* normalIcon, const char* armedIcon, const char* insensitiveIcon, int message1,
                       int message2, int message3, MotifCallback cb, void* data);
  // The children are the form's and go with it.
  ~Motif3LinePushButton() override = default;

  // Lines 0 to 2; other numbers do nothing.
  void setText(int line, const char* text);
  void setCallback(MotifCallback cb, void* data);

  MotifPushButton* button = nullptr;
  MotifLineForm* linesForm = nullptr;
  MotifLabel* lines[3] = {};
  MotifCallback callback = nullptr;
  void* clientData = nullptr;

 private:
  // Either three texts or, when texts is null, three message numbers.
  void addLines(const char* const* texts, const int* numbers);
  void finish(MotifApplication* application);
  void placePictureButton(MotifApplication* application, const char* normal, const char* armed,
                          const char* insensitive, bool threePictures);
};
