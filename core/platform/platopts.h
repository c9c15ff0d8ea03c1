// The few option values the platform layer reads. The option object owns
// them and installs its readers when it is created; without readers the
// built-in defaults hold (NFSTIMEOUT 10, no DFS support, the client type of
// the message layer). A test may install readers of its own.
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
