// The cooperative yield that long loops of the core call with 0. Each
// program supplies its own body (the graphical client processes pending
// events there; the others return at once).
#pragma once

extern "C" void SwitchProcess(int);
