// Fills the option layer's session seams with this layer's routines.
#pragma once

extern "C" {

void sessInstallOptionSeams(void);

}
