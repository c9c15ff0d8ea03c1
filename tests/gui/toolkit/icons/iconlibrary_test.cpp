// The icon library file: layout byte by byte, replacing, deleting,
// compacting, the generated C source compiled by the system's compiler, and
// damaged libraries refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "icon.h"
#include "iconlibrary.h"
#include "icontestlib.h"

namespace {

using icontest::Bytes;
using icontest::indexedData;
using icontest::library;
using icontest::readFile;
using icontest::record;
using icontest::writeFile;

// The tests set expected library bytes, built with the icontest helpers, against what the
// IconLibrary calls leave in the working directory, so writer and reader are held to the layout
// and not just to each other. Records go in through writeRecord or Icon::IconSaveIcon and come
// back through a read handle, listNames or an Icon. In the calls that take a source flag, 1
// selects icons.ncc and 0 the copy built into the program. Tests of the file create or write it
// first. IconLibraryFull adds a lowered file-size limit, which holds for the whole process until
// TearDown lifts it.
class IconLibraryFile : public icontest::InTempDir {};

// Writes a record through the library's own writer.
bool writeRecord(const char* name, int kind, const Bytes& data) {
  // A refused open gives null and leaves no handle to close.
  IconLibrary* h = IconLibrary::IconLibWriteOpen(name, kind);
  if (h == nullptr) return false;
  bool ok = h->IconLibWriteWrite(data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
  // The close stands before ok in the expression, so the handle is closed even after a short
  // write. The record counts as written only when the close returns 1 and the byte count matched.
  return IconLibrary::IconLibWriteClose(h) == 1 && ok;
}

// Collects the names of the live records in stored order. A source that can't be opened gives an
// empty list, just as a library without records does, so callers can't tell the two apart.
std::vector<std::string> listNames(char fromFile) {
  std::vector<std::string> names;
  IconLibrary* s = IconLibrary::IconLibSearchOpen(fromFile);
  if (s == nullptr) return names;
  // One buffer serves the whole search. Each name is copied into the vector before the next step
  // overwrites it.
  char name[IconLibrary::kNameBuffer];
  int kind = 0, length = 0;
  while (s->IconLibSearchNext(name, &kind, &length)) names.emplace_back(name);
  IconLibrary::IconLibSearchClose(s);
  return names;
}

TEST_F(IconLibraryFile, CreateGivesMagicAndTerminatorWithTheUsualMode) {
  // The mode of a new file depends on the process's umask, so it is pinned to 022 for the create
  // and put back for the tests that follow.
  mode_t old = umask(022);
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  umask(old);
  EXPECT_EQ(readFile("icons.ncc"), library({}));
  struct stat st;
  ASSERT_EQ(stat("icons.ncc", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  int kind = 0, length = 0;
  // An empty library opens and is searched, but has no record to give.
  EXPECT_EQ(IconLibrary::IconLibReadOpen("file", &kind, &length, 1), nullptr);
}

TEST_F(IconLibraryFile, RecordLayoutAndReadBack) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  Bytes data = indexedData(12, 12, 20, 7);
  // 12 bytes of sizes and colour count, 768 of palette and 12 * 12 = 144 indices make 924.
  ASSERT_EQ(data.size(), 924u);
  ASSERT_TRUE(writeRecord("file", IconLibrary::kKindIndexed, data));
  Bytes want = library({record("file", IconLibrary::kKindIndexed, data)});
  Bytes got = readFile("icons.ncc");
  EXPECT_EQ(got, want);
  // The 12 bytes are the magic (8) and the terminator (4). The record takes 945: three length
  // fields (12), "file" with its 0 byte (5), the kind (4) and the data (924).
  ASSERT_EQ(got.size(), 12u + 945u);
  // A record length doesn't count its own four bytes, so 945 - 4 = 941. The live length leaves out
  // itself as well, which gives 937.
  EXPECT_EQ(iconGetInt(&got[8]), 941);   // record length
  EXPECT_EQ(iconGetInt(&got[12]), 937);  // live length

  int kind = 0, length = 0;
  IconLibrary* h = IconLibrary::IconLibReadOpen("file", &kind, &length, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kind, IconLibrary::kKindIndexed);
  EXPECT_EQ(length, 924);
  // The buffer is larger than the data, so the first read has to stop at the end of the record and
  // not run on into the terminator. The second must report 0.
  Bytes back(1000);
  EXPECT_EQ(h->IconLibReadRead(back.data(), 1000), 924);
  EXPECT_EQ(h->IconLibReadRead(back.data(), 1000), 0);
  back.resize(924);
  EXPECT_EQ(back, data);
  IconLibrary::IconLibReadClose(h);
}

TEST_F(IconLibraryFile, ReplacingMarksTheOldDeletedAndNamesMatchExactly) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  ASSERT_TRUE(writeRecord("file32", IconLibrary::kKindIndexed, indexedData(2, 2, 20, 3)));
  ASSERT_TRUE(writeRecord("file", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 4)));
  ASSERT_TRUE(writeRecord("file", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 5)));
  Bytes got = readFile("icons.ncc");
  // file32 first, then the old "file" with its live length 0.
  std::size_t oldFile = 8 + 12 + 7 + 4 + 12 + 768 + 4;
  // file32 takes 807 bytes after the magic, so the old "file" starts at 815 and its live length is
  // at 819. A 0 there marks the record deleted while its record length still lets a walk step over
  // it.
  EXPECT_EQ(iconGetInt(&got[oldFile + 4]), 0);
  // "file" is listed once, although two records of that name are in the file.
  EXPECT_EQ((std::vector<std::string>{"file32", "file"}), listNames(1));
  Icon icon("file", 1);
  // The fill value tells the versions apart: 5 is the second write, 4 would be the deleted one.
  EXPECT_EQ(icon.GetIconPoint(0, 0), 5u);
  // "fil" is the start of both names and must match neither. A picture that wasn't found has width
  // 0.
  Icon prefix("fil", 1);
  EXPECT_EQ(prefix.width, 0);
  EXPECT_EQ(Icon("file32", 1).GetIconPoint(1, 1), 3u);
}

TEST_F(IconLibraryFile, DeleteAndReorganiseDropOnlyDeletedRecords) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  // Compacting must keep the file's own mode. 0640 differs from the 0644 of a new file under the
  // usual umask, so a lost mode would show.
  ASSERT_EQ(chmod("icons.ncc", 0640), 0);
  ASSERT_TRUE(writeRecord("a", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 2)));
  ASSERT_TRUE(writeRecord("file", IconLibrary::kKindIndexed, indexedData(12, 12, 20, 3)));
  ASSERT_TRUE(writeRecord("b", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 4)));
  EXPECT_EQ(IconLibrary::IconLibDelete("file"), 1);
  // The record is already marked deleted, so a second delete finds nothing.
  EXPECT_EQ(IconLibrary::IconLibDelete("file"), 0);
  EXPECT_EQ(IconLibrary::IconLibDelete(""), 0);
  // Taken after the delete, which only marks the record, so the size difference below is due to
  // the compacting alone.
  Bytes before = readFile("icons.ncc");
  ASSERT_EQ(IconLibrary::IconLibReorg(), 1);
  Bytes after = readFile("icons.ncc");
  EXPECT_EQ(before.size() - after.size(), 945u);
  EXPECT_EQ(after, library({record("a", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 2)),
                            record("b", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 4))}));
  struct stat st;
  ASSERT_EQ(stat("icons.ncc", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(strayFiles().empty());
}

TEST_F(IconLibraryFile, GeneratedSourceCompilesToTheLibraryBytes) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  Icon pic(Icon::KindIndexed, 5, 3);
  // The points get the values 2 to 16, each different, so a swapped or lost byte would show in the
  // comparison.
  for (int i = 0; i < 15; ++i) pic.SetIconPoint(i % 5, i / 5, static_cast<unsigned>(i + 2));
  pic.colorCount = 20;
  pic.palette[7] = 0x123456;
  ASSERT_EQ(pic.IconSaveIcon("small"), 1);
  ASSERT_TRUE(writeRecord("gone", IconLibrary::kKindIndexed, indexedData(1, 1, 20, 2)));
  ASSERT_EQ(IconLibrary::IconLibDelete("gone"), 1);
  ASSERT_EQ(IconLibrary::IconLibCreateCFile("icons.c"), 1);
  // Read only now, because creating the C source compacts the library. A copy taken earlier would
  // still hold the record "gone".
  Bytes lib = readFile("icons.ncc");

  // Both temporaries live until the end of the full expression, so the pointer stays valid while
  // the string copies from it.
  std::string text(reinterpret_cast<const char*>(readFile("icons.c").data()), readFile("icons.c").size());
  EXPECT_EQ(text.rfind("/* automatic generated icon-datafile */ \n/* MUST NOT BE CHANGED */ \n\n"
                       "char icon_memory_datei[] =\n {\n  0x4e, 0x43, ", 0),
            0u);
  EXPECT_NE(text.find("0x00, \n  "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "0  };\n");

  writeFile("dump.c", Bytes{});
  {
    std::FILE* f = std::fopen("dump.c", "w");
    std::fputs("#include <stdio.h>\n#include \"icons.c\"\n"
               "int main(void) { fwrite(icon_memory_datei, 1, sizeof icon_memory_datei, stdout); return 0; }\n",
               f);
    std::fclose(f);
  }
  // The command runs in the test's directory, where the include of icons.c is found. ZQ_CC must be
  // a string literal, since it is joined to the text after it. A failed compile skips the run and
  // gives a non-zero status.
  ASSERT_EQ(std::system(ZQ_CC " -w -o dump dump.c && ./dump > dumped.bin"), 0);
  Bytes dumped = readFile("dumped.bin");
  // The generated array ends with one extra 0 after the library's bytes, and sizeof counts it.
  lib.push_back(0);
  EXPECT_EQ(dumped, lib);
  // Compacted first: the deleted record is gone.
  EXPECT_EQ(lib.size(), 8u + 4u + (12 + 6 + 4 + 12 + 768 + 15) + 1u);
}

TEST_F(IconLibraryFile, BuiltInCopyServesReadsWithoutTheFile) {
  EXPECT_EQ(icon_memory_datei_size, 178746u);
  int kind = 0, length = 0;
  IconLibrary* h = IconLibrary::IconLibReadOpen("file", &kind, &length, 0);
  ASSERT_NE(h, nullptr);  // no icons.ncc here
  EXPECT_EQ(kind, IconLibrary::kKindIndexed);
  EXPECT_EQ(length, 924);
  IconLibrary::IconLibReadClose(h);
  // The built-in copy doesn't stand in for the file when the file is asked for.
  EXPECT_EQ(IconLibrary::IconLibReadOpen("file", &kind, &length, 1), nullptr);
}

TEST_F(IconLibraryFile, BuiltInPicturesHaveTheirNamesSizesAndColours) {
  const char* order[] = {
      "selecta", "selectp", "password", "passold", "selectf", "selectn", "bkup", "bkupp", "bkupx", "rest",
      "restp", "restx", "arch", "archp", "archx", "ret", "retp", "retx", "start", "startp", "pqwsplsh",
      "option32", "filedel", "inact12", "bkarch", "rdest", "uview32", "plcyinf", "info32", "search", "alist",
      "coninfo", "prompt", "rrest", "descrip", "drive", "file", "machine", "network", "descrp32", "drive32",
      "file32", "machin32", "netwrk32", "fexist", "tbinfo", "tbmagnif", "tbsel", "tbdesel", "tbactiv",
      "tbinact", "pqwfold1", "pqwfold2", "pqwfld32", "archive", "backup", "retriev", "restore", "startup",
      "archivex", "backupx", "retrievx", "restorex", "startupx", "lightneu", "lightrcv", "lightsnd",
      "activ24", "point24", "point32", "option24", "inact24", "rest24", "arch24", "adel24", "bkup24", "est24",
      "ret24", "filton24", "fltoff24"};
  std::vector<std::string> names = listNames(0);
  // This has to stop the test on a mismatch, because the loop below indexes order by the position
  // in names.
  ASSERT_EQ(names.size(), 80u);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], order[i]);
  // The first rule that fits decides. The blanks around a name make the search match whole words,
  // so "ret" can't be found inside "retp". Taking the last two characters needs names of at least
  // two, which the list above satisfies.
  auto sizeOf = [](const std::string& n) {
    std::string twelve = " selecta selectp selectf selectn inact12 descrip drive file machine network pqwfold1 pqwfold2 ";
    std::string forty = " bkup bkupp bkupx rest restp restx arch archp archx ret retp retx start startp archive backup "
                        "retriev restore startup archivex backupx retrievx restorex startupx ";
    if (twelve.find(" " + n + " ") != std::string::npos) return 12;
    if (n.rfind("tb", 0) == 0 || n.substr(n.size() - 2) == "24") return 24;
    if (forty.find(" " + n + " ") != std::string::npos) return 40;
    if (n == "bkarch") return 48;
    return 32;
  };
  for (const std::string& n : names) {
    Icon pic(n.c_str(), 0);
    ASSERT_EQ(pic.kind, Icon::KindIndexed) << n;
    // The only picture that isn't square, so sizeOf can't describe it.
    if (n == "pqwsplsh") {
      EXPECT_EQ(pic.width, 412);
      EXPECT_EQ(pic.height, 90);
    } else {
      EXPECT_EQ(pic.width, sizeOf(n)) << n;
      EXPECT_EQ(pic.height, sizeOf(n)) << n;
    }
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        unsigned v = pic.GetIconPoint(x, y);
        // Index 0 and the indices 2 to 19 are allowed.
        ASSERT_TRUE(v != 1 && v < 20) << n << " " << x << "," << y;
      }
  }
}

// A library whose single record is damaged in one field, at or past its
// limit. Each is read, listed, loaded as a picture and written to; a
// damaged one must be refused by all four, under the sanitizers.
TEST_F(IconLibraryFile, DamagedLibrariesAreRefused) {
  Bytes good = record("pic", IconLibrary::kKindIndexed, indexedData(2, 2, 20, 9));
  // Offsets count from the start of the record: 0 is the record length, 4 the live length and 8
  // the name length.
  auto patched = [&](std::size_t at, int32_t v) {
    Bytes r = good;
    iconPutInt(&r[at], v);
    return library({r});
  };
  // n is the stored name length, which includes the 0 byte, so withName(104) gives a name of 103
  // characters.
  auto withName = [&](int n) {
    Bytes d = indexedData(1, 1, 20, 9);
    std::string name(static_cast<std::size_t>(n - 1), 'n');
    return library({record(name, IconLibrary::kKindIndexed, d)});
  };
  // The sizes and the number of index bytes are set separately, so the sizes can claim more than
  // the record holds. The record's own lengths stay right, which is why such a library can still
  // be listed and appended to.
  auto picture = [&](int w, int h, std::size_t pixels) {
    Bytes d;
    icontest::putInt(&d, w);
    icontest::putInt(&d, h);
    icontest::putInt(&d, 20);
    d.insert(d.end(), 768 + pixels, 2);
    return library({record("pic", IconLibrary::kKindIndexed, d)});
  };
  // Here it is 12 + 4 + 784 = 800 and the live length 796. The record length must be at least four
  // more than the live length, so 799 is refused.
  const int32_t rl = iconGetInt(&good[0]);
  const int32_t live = iconGetInt(&good[4]);
  Bytes noTerminator = library({good});
  noTerminator.resize(noTerminator.size() - 4);
  Bytes unterminatedName = library({good});
  // Magic (8), lengths (12) and "pic" (3) come first, so this is the name's 0 byte.
  unterminatedName[8 + 12 + 3] = 'x';
  // "p\0c\0": listed it would be "p", which no read or write takes.
  Bytes innerNul = library({good});
  innerNul[8 + 12 + 1] = 0;
  Bytes trailing = library({good});
  trailing.push_back(1);
  struct Case {
    const char* what;
    Bytes lib;
    bool readable;  // the record is found and listed
    bool loads;     // and gives a picture
    bool writable;  // a new record can be appended
  };
  // Finding a record needs only that record to be sound, while an append needs the walk to end on
  // a terminator that closes the file. That is why the cases damaged after the data can be read
  // but not written.
  const Case cases[] = {
      {"intact", library({good}), true, true, true},
      {"name length 0", patched(8, 0), false, false, false},
      {"name length 105", patched(8, 105), false, false, false},
      {"name length negative", patched(8, -4), false, false, false},
      {"name of 103 characters", withName(104), true, true, true},
      {"name without terminator", unterminatedName, false, false, false},
      {"a 0 byte inside the name", innerNul, false, false, false},
      {"record length 3", patched(0, 3), false, false, false},
      {"record length negative", patched(0, -100), false, false, false},
      {"record shorter than its live length", patched(0, live + 3), false, false, false},
      {"live length short of name and kind", patched(4, 8 + 4 - 1), false, false, false},
      {"record length past the end", patched(0, rl + 1000), true, true, false},
      {"no terminator", noTerminator, true, true, false},
      {"bytes after the terminator", trailing, true, true, false},
      {"pixels past the record", picture(4, 4, 15), true, false, true},
      {"pixels exactly covered", picture(4, 4, 16), true, true, true},
      {"width 0", picture(0, 4, 16), true, false, true},
      {"width 32768", picture(32768, 1, 16), true, false, true},
      {"sizes whose product overflows", picture(65536, 65536, 16), true, false, true},
      {"negative sizes", picture(-4, -4, 16), true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("icons.ncc", c.lib);
    std::string name = c.what == std::string("name of 103 characters") ? std::string(103, 'n') : "pic";
    int kind = 0, length = 0;
    IconLibrary* h = IconLibrary::IconLibReadOpen(name.c_str(), &kind, &length, 1);
    EXPECT_EQ(h != nullptr, c.readable);
    // Called for the refused libraries too, so it must accept a null handle.
    IconLibrary::IconLibReadClose(h);
    EXPECT_EQ(listNames(1).size(), c.readable ? 1u : 0u);
    Icon pic(name.c_str(), 1);
    EXPECT_EQ(pic.width > 0, c.loads);
    // Comes after the reading checks, because a successful append adds a record and would change
    // the count from listNames.
    IconLibrary* w = IconLibrary::IconLibWriteOpen("new", IconLibrary::kKindIndexed);
    EXPECT_EQ(w != nullptr, c.writable);
    if (w != nullptr) {
      EXPECT_EQ(IconLibrary::IconLibWriteClose(w), 1);
    }
    if (!c.writable) {
      EXPECT_EQ(IconLibrary::IconLibDelete(name.c_str()), 0);
      EXPECT_EQ(readFile("icons.ncc"), c.lib);  // nothing was written
      EXPECT_EQ(IconLibrary::IconLibReorg(), 0);
      EXPECT_EQ(readFile("icons.ncc"), c.lib);
    }
  }
  EXPECT_TRUE(strayFiles().empty());
  // With its 0 byte the name would take 105, one over the limit. The last library in the table
  // accepts appends, so only the name can be the reason for the refusal.
  EXPECT_EQ(IconLibrary::IconLibWriteOpen(std::string(104, 'n').c_str(), IconLibrary::kKindIndexed), nullptr);
}

// Writes that fail part-way (the file-size limit stops them) leave the
// library as it was: the old picture stays live, nothing is renamed over.
class IconLibraryFull : public icontest::InTempDir {
 protected:
  // SIGXFSZ ends the process by default. Ignored, it lets the write fail with an error the library
  // can handle. Only the soft limit is lowered, so it can be raised again, and limited_ is set
  // last so that TearDown restores only limits that were really saved.
  void limitTo(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
    struct rlimit r = old_;
    r.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
    limited_ = true;
  }
  // The limit goes first, as it would hit the tests that follow in this process.
  void TearDown() override {
    if (limited_) setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, SIG_DFL);
    InTempDir::TearDown();
  }
  // Hides the base class's old_, which holds the directory to return to. InTempDir::TearDown still
  // uses its own.
  struct rlimit old_ {};
  bool limited_ = false;
};

TEST_F(IconLibraryFull, FailedWriteKeepsTheOldPicture) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  Icon small(Icon::KindIndexed, 2, 2);
  small.SetIconPoint(0, 0, 6);
  ASSERT_EQ(small.IconSaveIcon("pic"), 1);
  Bytes before = readFile("icons.ncc");
  // The library is 816 bytes, so writing may go up to 2816. The new picture has 12 + 768 + 10000 =
  // 10780 bytes of data and fails on the way.
  limitTo(before.size() + 2000);
  Icon big(Icon::KindIndexed, 100, 100);
  EXPECT_EQ(big.IconSaveIcon("pic"), 0);
  EXPECT_EQ(readFile("icons.ncc"), before);
  EXPECT_EQ(Icon("pic", 1).GetIconPoint(0, 0), 6u);
}

TEST_F(IconLibraryFull, FailedReorganiseKeepsTheLibrary) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  Icon big(Icon::KindIndexed, 60, 60);
  ASSERT_EQ(big.IconSaveIcon("one"), 1);
  ASSERT_EQ(big.IconSaveIcon("two"), 1);
  ASSERT_EQ(IconLibrary::IconLibDelete("one"), 1);
  Bytes before = readFile("icons.ncc");
  // The remaining record alone takes 4400 bytes, so neither the compacted library nor the C source
  // fits. The delete above had to come before the limit.
  limitTo(1000);
  EXPECT_EQ(IconLibrary::IconLibReorg(), 0);
  EXPECT_EQ(IconLibrary::IconLibCreateCFile("out.c"), 0);
  EXPECT_EQ(readFile("icons.ncc"), before);
  // Neither a temporary file nor a partial out.c may be left.
  EXPECT_TRUE(strayFiles().empty());
}

}  // namespace
