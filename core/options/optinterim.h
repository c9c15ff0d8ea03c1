// Interim seam of the option layer.
//
// The server's option set is built elsewhere.  Until it lands, the option
// layer calls it through the name below.
#pragma once

#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"

struct optionObject;

int optApplyServerOption(optionObject* obj, int id, const char* text,
                         int force);
