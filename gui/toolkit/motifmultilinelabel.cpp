// Message texts broken into lines.

#include "motifmultilinelabel.h"

#include <cstring>

#include "motifapplication.h"
#include "motiflabel.h"
#include "nlsinfo.h"

// Splits a text into lines first and makes widgets second. MotifMaxLineChars turns a share of the
// screen into a character limit, MotifBreakLines applies it and hands each line to a callback, and
// the constructor's callback makes one label per line. Limits count characters, not bytes, so the
// text is walked with the NLS operations.
int MotifMaxLineChars(int widthPercent, int screenWidth, int averageCharWidth) {
  if (averageCharWidth < 1) averageCharWidth = 1;
  // The product is widened because percent times pixels is formed before the division. 50 % of
  // 1280 pixels is 640, and 7-pixel characters then give 91.
  long long share = static_cast<long long>(widthPercent) * screenWidth / 100;
  return static_cast<int>(share / averageCharWidth);
}

void MotifBreakLines(const char* text, int maxChars,
                     const std::function<void(const char* name, const char* line)>& add) {
  const NlsInfoObject& ops = *nlsInfoOrDefault();
  if (!text) text = "";
  std::size_t bytes = ops.strByteLen(text);
  std::size_t chars = ops.strCharLen(text);
  if (bytes == 0) {
    add("empty label", " ");
    return;
  }
  if (static_cast<long long>(chars) < maxChars && !ops.strChr(text, '\n')) {
    add("only one", text);
    return;
  }
  auto* buffer = new ("MotifMultiLineLabel", "char", "line buffer") char[bytes + 1];
  if (!buffer) return;
  std::memcpy(buffer, text, bytes + 1);
  char* start = buffer;
  char* p = buffer;
  long long column = 0;
  for (std::size_t i = 0; i < chars && *p; i++) {
    // The limit never splits a word: with maxChars 5, "ab cdefg hi" gives "ab cdefg" and "hi", as
    // the first blank comes at column 2.
    if ((column >= maxChars && ops.isSpace(p)) || *p == '\n') {
      *p = '\0';
      add("multi line", start);
      start = p = p + 1;
      column = 0;
    } else {
      p = ops.charAdv(p);
      column++;
    }
  }
  if (column > 0) add("multi line", start);
  delete[] buffer;
}

MotifMultiLineLabel::MotifMultiLineLabel(MotifComponent* parent, const char* n, const char* text,
                                         MotifApplication* application, int widthPercent)
    : MotifLineForm(parent, n, 'C', 0) {
  // Without an application or screen the limit becomes 0, which breaks the text at each
  // white-space character.
  int screenWidth = application && application->screen ? WidthOfScreen(application->screen) : 0;
  int average = application ? application->getAverageCharWidth() : 1;
  MotifBreakLines(text, MotifMaxLineChars(widthPercent, screenWidth, average), [this](const char* name, const char* line) {
    auto* label = new ("MotifMultiLineLabel", "MotifLabel", name) MotifLabel(this, name, line, 'L');
    if (label) *this += label;
  });
  Arrange(-2);
  manage();
}
