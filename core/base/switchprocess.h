// The cooperative yield that long loops of the core call with 0. Each
// program supplies its own; the core carries an empty default.
#pragma once

extern "C" void SwitchProcess(int);
