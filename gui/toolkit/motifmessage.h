// The text of a message number for every toolkit operation that takes one.
// The graphical program installs its message-repository lookup right after
// it builds the application object.
#pragma once

using MotifMessageFunction = char* (*)(void* clientData, int number);

// The installed function's text, or "?<number>?" in a static buffer that
// the next such call overwrites when there is no function or no text.
char* MotifMessage(int number);
// Installs fn (null: none) with the client data it is called with.
void MotifMessageSetFunction(MotifMessageFunction fn, void* clientData);
