// zqvc: the command-line backup and archive client.
#include "zqcdriver.h"

int main(int argc, char** argv) { return zqcmain(argc, argv); }
