// liblumarc.so is lumarc_core linked whole; this unit only gives the shared library a source.
#include "lumarc.h"
