// The file subsystem's start and end, its cluster facts, and the platform
// hooks that the shared file-layer code calls and that do little here.
#pragma once

struct fileSpec_t;

extern "C" {

// Process-wide file-subsystem record.
struct fileSubsystemInfo_t {
  int clusterEnabled;
  char clusterName[65];
  int clusterServerRunning;  // never set on this platform
};
extern fileSubsystemInfo_t gfileSubsystemInfo;

int FileSubsystemInit(void);
int FileSubsystemTerm(void);
// Copies the cluster name, lower-cased, into buffer (65 bytes).
void GetClusterName(char* buffer);
int IsClusterEnabled(void);
int IsClusterServerRunning(void);
void SetClusterEnabledFlag(int flag);
int IsClusterDisk(const char* name);

// The host name into a 65-byte buffer.
int fioStartKey(char* buffer);
void psGetApiPath(char* path);
int fioPathCase(fileSpec_t* spec);
int fioUnixNumToName(unsigned id, char* name, int isGroup);
int fioGetName(fileSpec_t* spec, char* name);
const char* fioGetAltName(fileSpec_t* spec);
int smIsFileResident(fileSpec_t* spec);

int psFileSubsystemInit(void);
int psFileSubsystemTerm(void);
int psIsClusterDisk(const char* name);

// Access lists: none on this platform.
int psACLOpen(fileSpec_t* spec, int mode, void** handle);
int psACLClose(void* handle);
int psGetACLAttrib(fileSpec_t* spec, void* attrib);
int psACLRead(void* handle, void* buffer, int length, int* done);
int psACLWrite(void* handle, const void* buffer, int length, int* done);

// Special files: no object takes these paths here.
int psIsSpecialFile(fileSpec_t* spec);
int psSpecialOpen(fileSpec_t* spec, int mode, void** handle);
int psSpecialRead(void* handle, void* buffer, int length, int* done);
int psSpecialWrite(void* handle, const void* buffer, int length, int* done);
int psSpecialClose(void* handle);

// Data-management (migrated file) access: nothing to do here.
int psDmOpen(fileSpec_t* spec, int mode, void** handle);
int psDmRead(void* handle, void* buffer, int length, int* done);
int psDmWrite(void* handle, const void* buffer, int length, int* done);
int psDmClose(void* handle);

}
