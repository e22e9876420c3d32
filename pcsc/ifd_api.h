// pcsc-lite's driver interface. Its header declares the entry points without C linkage, so it
// is included through this one.
#pragma once

extern "C" {
#include <PCSC/ifdhandler.h>
#include <PCSC/reader.h>
}

// The driver exports these entry points and nothing else.
#define LUMARC_IFD_EXPORT __attribute__((visibility("default")))
