// BMP import, as a foreign or damaged file reaches it.
//
// Input: the BMP file.
// Oracles: an imported picture has the file's size and only the
// transparent index and the fixed colours; a file refused saves nothing.
#include <unistd.h>

#include "bmpinfo.h"
#include "fuzzsupport.h"
#include "icon.h"
#include "iconlibrary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_CHECK(chdir(fuzz::scratchDir().c_str()) == 0, "no scratch directory");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::writeFile("in.bmp", data, size);
  FUZZ_CHECK(IconLibrary::IconLibCreate() == 1, "no library");
  int saved = Icon::AddBMPtoIcons("in.bmp", "imp");
  Icon pic("imp", 1);
  FUZZ_CHECK((pic.width > 0) == (saved == 1), "saved %d but loaded %d", saved, pic.width);
  if (saved != 1) {
    FUZZ_CHECK(fuzz::readFile("icons.ncc").size() == 12, "a refused file changed the library");
    return 0;
  }
  BMPInfoType reader;
  reader.setFileName("in.bmp");
  FUZZ_CHECK(reader.analyze() == BMPInfoType::kOk, "imported a file that does not analyse");
  FUZZ_CHECK(pic.width == reader.width && pic.height == reader.height, "size differs from the file's");
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      unsigned v = pic.GetIconPoint(x, y);
      FUZZ_CHECK(v != 1 && v < 20, "index %u", v);
    }
  return 0;
}
