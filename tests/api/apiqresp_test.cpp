// The library's query answer readers over answers built byte by byte:
// every form, both object-information headers, and a table of answers a
// client must refuse.
#include "apiqresp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "verbframe.h"
#include "verbstring.h"
#include "zqvapi.h"

namespace {

using Bytes = std::vector<unsigned char>;

// An answer: the fixed part, then the variable area its pairs point into.
struct Answer {
  Bytes verb;
  // Offsets in the pairs count from here, the end of the fixed part, and not from the start of the
  // verb.
  uint32_t fixed;

  // Bytes 0 and 1 stay zero until done() writes the total length there.
  Answer(uint8_t code, uint32_t fixedLen) : verb(fixedLen, 0), fixed(fixedLen) {
    verb[2] = code;
    verb[3] = 0xA5;
  }
  Answer& u8(uint32_t at, uint8_t v) {
    verb[at] = v;
    return *this;
  }
  Answer& u32(uint32_t at, uint32_t v) {
    SetFour(verb.data() + at, v);
    return *this;
  }
  // A pair is a two-byte offset followed by a two-byte length, and the offset must be taken before
  // the bytes are appended. In a fresh answer "/dir/" gets offset 0 and length 5, and "file" after
  // it gets offset 5 and length 4. Calling this again for the same pair appends new bytes and
  // repoints the pair, leaving the old bytes unreferenced.
  Answer& field(uint32_t pairAt, const Bytes& b) {
    SetTwo(verb.data() + pairAt, static_cast<unsigned>(verb.size() - fixed));
    SetTwo(verb.data() + pairAt + 2, static_cast<unsigned>(b.size()));
    verb.insert(verb.end(), b.begin(), b.end());
    return *this;
  }
  Answer& text(uint32_t pairAt, const std::string& s) { return field(pairAt, Bytes(s.begin(), s.end())); }
  // Call this after the last field, since each field lengthens the verb. Tests that want a wrong
  // length overwrite these two bytes in the returned copy.
  Bytes done() {
    SetTwo(verb.data(), static_cast<unsigned>(verb.size()));
    return verb;
  }
};

// Builds the 20-byte header followed by the information. Byte 2 holds the header's own length,
// bytes 3 and 4 the information's length, and the size estimate starts at byte 8 with its high
// word first. The readers accept the default kind, while kind 1 is used below to provoke a header
// error.
Bytes form5(const std::string& info, uint32_t sizeHi, uint32_t sizeLo, uint8_t kind = 2) {
  Bytes h(20, 0);
  h[0] = 5;
  h[1] = 5;
  h[2] = 20;
  SetTwo(h.data() + 3, static_cast<unsigned>(info.size()));
  h[5] = 12;
  h[6] = 0xFF;
  h[7] = kind;
  SetFour(h.data() + 8, sizeHi);
  SetFour(h.data() + 12, sizeLo);
  h.insert(h.end(), info.begin(), info.end());
  return h;
}

// This header is four bytes with the information's length in the last two, and it has no room for
// a size estimate.
Bytes form3(const std::string& info) {
  Bytes h = {3, 0, 0, 0};
  SetTwo(h.data() + 2, static_cast<unsigned>(info.size()));
  h.insert(h.end(), info.begin(), info.end());
  return h;
}

// The layouts of the object answers: where the fields the readers take sit.
struct Form {
  uint8_t code;
  // Each value is an offset from the start of the verb, except fixed, which is the length of the
  // fixed part, and words, which counts the four-byte words at order. A zero in state or descr
  // means that the form has no such field.
  uint32_t fixed, order, words, media, state, ins, exp, descr, attrib;
};
// Two words from offset 37 end at 45, where media sits, and five end at 57. The later fields of
// the five-word forms therefore lie 12 bytes further on than in their two-word counterparts.
constexpr Form kBack = {14, 66, 37, 2, 45, 46, 47, 54, 0, 62};
constexpr Form kBackEnh = {89, 94, 37, 5, 57, 58, 59, 66, 0, 74};
constexpr Form kActive = {97, 36, 0, 0, 0, 0, 24, 0, 0, 32};
constexpr Form kArch = {13, 69, 37, 2, 45, 0, 46, 53, 60, 65};
constexpr Form kArchEnh = {195, 97, 37, 5, 57, 0, 58, 65, 72, 77};

// Fills one answer of the given form with values the tests know. Fields shared by the forms are
// always written, while those the active form lacks are skipped. An empty attrib still writes its
// pair, with length 0, which the readers must refuse.
Answer objectAnswer(const Form& f, const Bytes& attrib, const std::string& hl = "/dir/",
                    const std::string& ll = "file") {
  Answer a(f.code, f.fixed);
  const bool active = f.code == 97;
  // The active form's names start five bytes earlier, and so do the numbers and the owner: 12
  // against 17, 16 against 21, and 20 against 25.
  const uint32_t names = active ? 4 : 9;
  a.text(names, hl).text(names + 4, ll);
  a.u32(active ? 12 : 17, 11).u32(active ? 16 : 21, 3);
  if (!active) {
    // In the active form offsets 4 and 8 hold the name pairs, so writing these values there would
    // destroy them.
    a.u32(4, 7).u8(8, 1).u32(29, 0xA).u32(33, 0xB);
    for (uint32_t i = 0; i < f.words; ++i) a.u32(f.order + 4 * i, 100 + i);
    a.u8(f.media, 16);
    if (f.state) a.u8(f.state, 2);
    // The year is two bytes, high one first: 7 * 256 + 233 = 2025. The insertion year below is one
    // less.
    a.u8(f.exp, 0x07).u8(f.exp + 1, 0xE9);
  }
  a.u8(f.ins, 0x07).u8(f.ins + 1, 0xE8).u8(f.ins + 2, 5);
  a.text(active ? 20 : 25, "owner1");
  if (f.descr) a.text(f.descr, "a description");
  a.field(f.attrib, attrib);
  return a;
}

struct Out {
  uint32_t fsID = 0;
  char hl[ZQV_FSNAME_SIZE] = "";
  char ll[ZQV_LLNAME_SIZE] = "";
  char info[kApiObjInfoMax] = {};
  // This points into the same object, so a copied Out would still write its information into the
  // original's buffer.
  ApiQueryObjInfo objInfo{0, info, {9, 9}};
  ServerAttrib sAttr{};
  char descr[kApiDescrSize] = "";
  ApiQueryAttrib qAttr{};

  // The description buffer is handed over only for archive answers and is null otherwise.
  int parse(const Bytes& v, bool archive) {
    return apiParseObjQryResp(v.data(), static_cast<uint32_t>(v.size()), CU_CS_ASCII, archive, &fsID, hl, ll,
                              &objInfo, &sAttr, archive ? descr : nullptr, &qAttr);
  }
};

TEST(ApiQueryReaders, EveryObjectFormFillsItsFields) {
  for (const Form* f : {&kBack, &kBackEnh, &kActive, &kArch, &kArchEnh}) {
    SCOPED_TRACE(f->code);
    const bool archive = f->code == 13 || f->code == 195;
    // A fresh Out for each form means that no value from the previous form can satisfy a check.
    Out o;
    ASSERT_EQ(o.parse(objectAnswer(*f, form5("stored info", 1, 2)).done(), archive), 0);
    // The delimiter moves from the end of the high-level name to the
    // front of the low-level one.
    EXPECT_STREQ(o.hl, "/dir");
    EXPECT_STREQ(o.ll, "/file");
    EXPECT_EQ(std::string(o.info, o.objInfo.objInfoLen), "stored info");
    EXPECT_EQ(o.qAttr.sizeEst.hi, 1u);
    EXPECT_EQ(o.qAttr.sizeEst.lo, 2u);
    EXPECT_EQ(o.qAttr.cgNum, 11u);
    EXPECT_EQ(o.qAttr.mcNum, 3u);
    EXPECT_EQ(o.qAttr.insDate.mon, 5);
    EXPECT_STREQ(o.qAttr.owner, "owner1");
    if (f->code == 97) {
      EXPECT_EQ(o.fsID, 0u) << "the active answer names no file space";
      EXPECT_EQ(o.sAttr.objId.lo, 0u);
      continue;
    }
    EXPECT_EQ(o.fsID, 7u);
    EXPECT_EQ(o.sAttr.objType, 1);
    EXPECT_EQ(o.sAttr.objId.hi, 0xAu);
    EXPECT_EQ(o.sAttr.objId.lo, 0xBu);
    EXPECT_EQ(o.sAttr.expDate.year[1], 0xE9);
    EXPECT_EQ(o.qAttr.mediaClass, 16);
    // The archive layouts carry no state byte, yet the reader must still report 1. The backup
    // forms give back the 2 that was written.
    EXPECT_EQ(o.sAttr.objState, archive ? 1 : 2);
    // The plain forms carry the low two words of the restore order.
    const uint32_t* w = o.sAttr.restoreOrder.word;
    if (f->words == 2)
      EXPECT_TRUE(w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 100 && w[4] == 101);
    else
      EXPECT_TRUE(w[0] == 100 && w[1] == 101 && w[2] == 102 && w[3] == 103 && w[4] == 104);
    if (archive) {
      EXPECT_STREQ(o.descr, "a description");
    }
  }
}

TEST(ApiQueryReaders, ObjectInformationHeaders) {
  Out o;
  ASSERT_EQ(o.parse(objectAnswer(kBack, form3("old form")).done(), false), 0);
  EXPECT_EQ(std::string(o.info, o.objInfo.objInfoLen), "old form");
  EXPECT_EQ(o.qAttr.sizeEst.hi, 0u);
  EXPECT_EQ(o.qAttr.sizeEst.lo, 0u) << "form 3 has no size estimate";
  // This is the greatest length accepted; one character more is refused in the table of malformed
  // answers.
  std::string longest(kApiObjInfoMax, 'x');
  ASSERT_EQ(o.parse(objectAnswer(kArch, form5(longest, 0, 1)).done(), true), 0);
  EXPECT_EQ(o.objInfo.objInfoLen, kApiObjInfoMax);

  // A well-formed field with an unknown kind or form number gets its own return code. Lengths that
  // do not fit are protocol errors instead.
  EXPECT_EQ(o.parse(objectAnswer(kBack, form5("x", 0, 1, 1)).done(), false), ZQV_RC_BAD_OBJINFO_HEADER);
  EXPECT_EQ(o.parse(objectAnswer(kBack, Bytes{4, 0, 0, 0}).done(), false), ZQV_RC_BAD_OBJINFO_HEADER);
}

TEST(ApiQueryReaders, MalformedObjectAnswersAreRefused) {
  struct Case {
    const char* what;
    Bytes verb;
    bool archive;
  };
  Bytes infoTooLong = form5(std::string(kApiObjInfoMax + 1, 'x'), 0, 0);
  Bytes lengthPastField = form5("abc", 0, 0);
  // The header now claims 65535 bytes in a field of 23, while the pair that leads to the field
  // stays correct.
  SetTwo(lengthPastField.data() + 3, 0xFFFF);
  Bytes form3Past = form3("abc");
  SetTwo(form3Past.data() + 2, 200);
  Bytes pairPast = objectAnswer(kBack, form5("i", 0, 0)).done();
  SetTwo(pairPast.data() + 11, 0x7FFF);  // the high-level name runs past the verb
  Bytes shortFixed = objectAnswer(kArch, form5("i", 0, 0)).done();
  // The length is rewritten to match the 60 bytes left, so the only thing wrong is a fixed part
  // shorter than the 69 this form needs.
  shortFixed.resize(60);
  SetTwo(shortFixed.data(), 60);
  Bytes lengthLies = objectAnswer(kBackEnh, form5("i", 0, 0)).done();
  // The verb claims ten bytes more than are passed in.
  SetTwo(lengthLies.data(), static_cast<unsigned>(lengthLies.size() + 10));
  Case cases[] = {
      {"information over 255 bytes", objectAnswer(kBack, infoTooLong).done(), false},
      {"information length past its field", objectAnswer(kArchEnh, lengthPastField).done(), true},
      {"form 3 length past its field", objectAnswer(kActive, form3Past).done(), false},
      {"header cut short", objectAnswer(kBack, Bytes{5, 5, 20}).done(), false},
      {"no attribute record", objectAnswer(kBack, Bytes{}).done(), false},
      {"a pair past the verb", pairPast, false},
      {"fixed part cut short", shortFixed, true},
      {"header length past the bytes", lengthLies, false},
      {"empty high-level name", objectAnswer(kBack, form5("i", 0, 0), "", "file").done(), false},
      {"high-level name too long", objectAnswer(kBack, form5("i", 0, 0), "/" + std::string(1100, 'a')).done(),
       false},
      {"an archive answer to the backup reader", objectAnswer(kArch, form5("i", 0, 0)).done(), false},
      {"a backup answer to the archive reader", objectAnswer(kBack, form5("i", 0, 0)).done(), true},
  };
  for (const Case& c : cases) {
    Out o;
    EXPECT_EQ(o.parse(c.verb, c.archive), RC_PROTOCOL_ERROR) << c.what;
  }
}

TEST(ApiQueryReaders, LongOwnerAndDescriptionAreCutToTheirFields) {
  Answer a = objectAnswer(kArchEnh, form5("i", 0, 0));
  Bytes v = a.done();
  // A description of 300 characters in place of the 13 the builder wrote.
  Answer b(195, 97);
  // Keeping just the 97 fixed bytes makes the new offsets start at 0 again. The owner's pair is
  // not rewritten: it still says offset 9, length 6, which now falls among the d's. That is inside
  // the verb, so the answer is accepted, and the owner is not checked here.
  b.verb = Bytes(v.begin(), v.begin() + 97);
  b.text(9, "/d/").text(13, "f").text(72, std::string(300, 'd')).field(77, form5("i", 0, 0));
  Out o;
  ASSERT_EQ(o.parse(b.done(), true), 0);
  EXPECT_EQ(std::strlen(o.descr), kApiDescrSize - 1);

  Answer c = objectAnswer(kBack, form5("i", 0, 0));
  // The owner's pair now points at the 100 new bytes at the end, and "owner1" stays behind
  // unreferenced.
  c.text(25, std::string(100, 'o'));
  ASSERT_EQ(o.parse(c.done(), false), 0);
  EXPECT_EQ(std::strlen(o.qAttr.owner), kApiOwnerSize - 1);
}

// The last number sits at 49 and takes four bytes, which gives the fixed length of 53. The two
// dates start at 23 and 30, and the four words from 37 are the high and low halves of the two
// sizes.
Answer fsAnswer(const std::string& name, const std::string& type, const Bytes& info) {
  Answer a(180, 53);
  a.text(4, name).u32(8, 5).text(12, type).field(16, info);
  a.u8(23, 0x07).u8(24, 0xE8).u8(25, 3);
  a.u8(30, 0x07).u8(31, 0xE8).u8(32, 4);
  a.u32(37, 1).u32(41, 2).u32(45, 3).u32(49, 4);
  return a;
}

TEST(ApiQueryReaders, FileSpaceAnswer) {
  char name[ZQV_FSNAME_SIZE], type[kApiFsTypeSize];
  unsigned char info[kApiFsInfoRawMax];
  uint32_t id = 0, infoLen = 0;
  zqUint64_t occ{}, cap{};
  zqDate_t start{}, complete{};
  Bytes v = fsAnswer("/fs", "API:T", Bytes{1, 2, 3}).done();
  ASSERT_EQ(apiParseFSQryResp(v.data(), static_cast<uint32_t>(v.size()), CU_CS_ASCII, name, &id, type, info, &infoLen,
                              &occ, &cap, &start, &complete),
            0);
  EXPECT_STREQ(name, "/fs");
  EXPECT_STREQ(type, "API:T");
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(infoLen, 3u);
  EXPECT_EQ(info[2], 3);
  EXPECT_TRUE(occ.hi == 1 && occ.lo == 2 && cap.hi == 3 && cap.lo == 4);
  EXPECT_EQ(start.year, 2024);
  EXPECT_EQ(start.mon, 3);
  EXPECT_EQ(complete.mon, 4);

  // Absent outputs are passed over; long texts and information are cut.
  Bytes big = fsAnswer("/" + std::string(2000, 'n'), std::string(50, 't'), Bytes(900, 7)).done();
  // Cleared so that the length checked below must come from the second call and not from the
  // first.
  infoLen = 0;
  ASSERT_EQ(apiParseFSQryResp(big.data(), static_cast<uint32_t>(big.size()), CU_CS_ASCII, name, nullptr, nullptr,
                              info, &infoLen, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(std::strlen(name), ZQV_FSNAME_SIZE - 1u);
  EXPECT_EQ(infoLen, kApiFsInfoRawMax);

  struct Case {
    const char* what;
    Bytes verb;
  } bad[] = {
      {"a pair past the verb", [] {
         Bytes b = fsAnswer("/fs", "T", Bytes{1}).done();
         // Offset 18 is the length half of the information pair at 16. It now claims 500 bytes
         // where one was written.
         SetTwo(b.data() + 18, 500);
         return b;
       }()},
      {"fixed part cut short", [] {
         Bytes b = fsAnswer("", "", Bytes{}).done();
         // Forty bytes are fewer than the 53 of the fixed part, and the length is rewritten to
         // agree so that nothing else is wrong.
         b.resize(40);
         SetTwo(b.data(), 40);
         return b;
       }()},
      {"another verb", objectAnswer(kBack, form5("i", 0, 0)).done()},
  };
  for (const Case& c : bad)
    EXPECT_EQ(apiParseFSQryResp(c.verb.data(), static_cast<uint32_t>(c.verb.size()), CU_CS_ASCII, name, &id, type,
                                info, &infoLen, &occ, &cap, &start, &complete),
              RC_PROTOCOL_ERROR)
        << c.what;
}

}  // namespace
