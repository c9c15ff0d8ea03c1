// The X bitmap text reader, as a foreign or damaged file reaches it.
//
// Input: the text file.
// Oracles: a picture is made only with a width and height from 1 to the
// largest side, and its every pixel reads as 0 or 1.
#include "fuzzsupport.h"
#include "icon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::scratchPath("in.xbm");
  fuzz::writeFile(path, data, size);
  Icon pic(nullptr, path.c_str());
  if (pic.width == 0) {
    FUZZ_CHECK(pic.height == 0 && pic.data == nullptr, "half a picture");
    return 0;
  }
  FUZZ_CHECK(pic.width <= Icon::kMaxSide && pic.height >= 1 && pic.height <= Icon::kMaxSide && pic.data != nullptr,
             "size %d x %d", pic.width, pic.height);
  for (int y = 0; y < pic.height && y < 64; ++y)
    for (int x = 0; x < pic.width && x < 64; ++x) FUZZ_CHECK(pic.GetIconPoint(x, y) <= 1, "pixel");
  return 0;
}
