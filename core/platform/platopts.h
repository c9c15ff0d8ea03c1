// The few option values the platform layer reads. The option object owns
// them; until it is wired in, readers give the built-in defaults (NFSTIMEOUT
// 10, no DFS support, the client type of the message layer's option seam).
// The program (or a test) installs its readers once at start.
#pragma once

extern "C" {

struct psOptionReaders {
  int (*nfsTimeout)(void);            // NFSTIMEOUT in seconds (0 to 120)
  int (*clientType)(int* type);       // 0 and the client type, or the option layer's error
  int (*dfsSupport)(void);            // 1 while AFS or DFS support is on
};

// Installs readers; a null reader (or a null table) keeps the default.
void psSetOptionReaders(const psOptionReaders* readers);

int psOptNfsTimeout(void);
int psOptClientType(int* type);
int psOptDfsSupport(void);

}
