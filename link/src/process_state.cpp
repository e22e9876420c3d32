/*
 * Provides the process-wide export mutex, constructed on the first call.
 */
#include "process_state.h"

namespace lumarc {

std::mutex& ExportMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace lumarc
