// The data verbs of one object: its data stream read from the file layer
// straight into the session's verb buffer, sent whole or LZW-compressed,
// and the texts of symbolic links and mount points.
//
// Data verb:            0 u16 total length, 2 code 7, 3 0xA5, 4 payload
// Extended data verb:   0 u16 0, 2 code 8, 3 0xA5, 4 u32 256, 8 u32 total
//                       length, 12 payload (only with large buffers)
//
// The object's data, over as many data verbs as it takes: one leading byte,
// 0 when the object data stream follows as it is, the compress value (2)
// when its LZW stream follows; the leading byte is the first payload byte
// of the first verb. A link or a mount point is one data verb holding its
// text, without the leading byte.
#pragma once

#include <cstdint>

struct Sess_o;
struct fioHandle_t;
struct cmCompression;

enum {
  SD_PAYLOAD = 32764,                 // payload of a data verb
  SD_PAYLOAD_LARGE = 65536,           // ... with large buffers
  SD_COMPRESS_INPUT = 32764,          // what one read for the compressor takes
  SD_COMPRESS_INPUT_LARGE = 1048564,  // ... with large buffers
  SD_LINK_TARGET_MAX = 4096,          // a link target must be shorter than this
  SD_COMPRESS_LZW = 2,                // the leading byte of compressed data
  RC_COMPRESSOR_UNAVAILABLE = 154,
  RC_COMPRESS_GREW = 155,
  RC_OBJECT_VANISHED = 152,
};

// What the senders report through the transfer-statistics hook (the record
// of callback 67): a data verb sent, or data read for the compressor; and
// by which way.
enum { SD_STAT_VERB_SENT = 16, SD_STAT_DATA_READ = 18 };
enum { SD_STAGE_PLAIN = 1, SD_STAGE_READ = 2, SD_STAGE_COMPRESSED = 3 };

extern "C" {

// Where one object's data verbs go, and whom they tell.
struct sdDataOut {
  Sess_o* session;
  unsigned char* verb;   // the session's verb buffer
  uint32_t headerLen;    // 4, or 12 with large buffers
  uint32_t payloadSize;  // bytes of data a verb carries
  uint32_t inputSize;    // what one read for the compressor takes
  // The statistics hook: (ctx, SD_STAT_*, bytes, microseconds, SD_STAGE_*).
  // Its answer is 140 to go on; any other ends the send as its result.
  int (*progress)(void* ctx, int code, uint64_t bytes, double microseconds, int stage);
  // Called after every chunk read and sent: exchanges a confirm when the
  // transaction's timer has popped; 0, or the failed confirm's code. who
  // names the sender for the traces.
  int (*confirm)(void* ctx, const char* who);
  void* ctx;
};

// Fills the verb layout from the session: its buffer, large buffers or
// not, and the SENDVERBSIZE test flag (kilobytes, large buffers only, used
// when at least 1 and below 1 MB and the buffer holds it). The hooks are
// left to the caller.
void sdInitDataOut(sdDataOut* out, Sess_o* session);

// Sends the stream of an open object as it is. 0 with *bytesSent the
// payload bytes sent (the leading byte among them) once the stream ended;
// a read, send, confirm or hook code otherwise.
int UncompressedFileSend(sdDataOut* out, fioHandle_t* stream, uint64_t* bytesSent);

// Sends the stream LZW-compressed, the leading byte compressValue. 0 at the
// end of the stream with both totals (*bytesSent with the leading byte).
// Without compressAlways, compressed data larger than what was read gives
// 155: *dataSent says whether any data verb went out before it (when none
// did the stream may still be sent as it is). 154 when no compressor can
// be had; a read, send, confirm, hook or compressor code otherwise.
int CompressedFileSend(sdDataOut* out, fioHandle_t* stream, uint8_t compressValue, int compressAlways,
                       uint64_t* bytesSent, uint64_t* bytesRead, int* dataSent);

// Who makes the compressor of CompressedFileSend: cmNewCompression unless
// a test puts another in (null: cmNewCompression again). Returns the one
// before.
typedef cmCompression* (*sdCompressorMaker_t)(void);
sdCompressorMaker_t sdSetCompressorMaker(sdCompressorMaker_t maker);

// Sends the target of the link called fullName as one data verb. 0 with
// *bytesSent the verb's length; 152 when the link cannot be read, 128 (and
// a logged message) when its target does not fit SD_LINK_TARGET_MAX - 1
// bytes, or the send's or the hook's code.
int SendSymData(sdDataOut* out, const char* fullName, uint64_t* bytesSent);

// Sends the description of a mount point of file-system kind 4 or 7 as one
// data verb; nothing (and *bytesSent 0) for other kinds or an empty
// description. 0 or a code.
int SendMntData(sdDataOut* out, const char* fullName, int fsKind, uint64_t* bytesSent);

}
