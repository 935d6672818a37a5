#pragma once

// The plug-in's operating-system declarations: the graphics operations, their records and
// the conversion of text to the system's single-byte code page.
#include "gdi/code_page.h"
#include "gdi/gdi.h"
