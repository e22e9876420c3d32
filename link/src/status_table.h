// The one table of status codes: name, the text front-ends log after "0x%04X: ", and what the
// code means for the caller.
#pragma once

#include <cstdint>

namespace lumarc {

struct StatusEntry {
    uint32_t code;
    const char* name;     // the macro of lumarc.h
    const char* text;     // the log text
    const char* meaning;  // one sentence for the operator
};

// The entry of `code`; for a code without one, an entry with a null name, the text
// "Unknow error!" and a meaning that says whose code it is (the reader's own, or none).
StatusEntry DescribeStatus(uint32_t code);

}  // namespace lumarc
