/*
 * lumarc_trace.h - the frame trace of the reader link library, outside the RF_ set.
 *
 * Every frame the library sends to a reader and every frame it receives becomes one text line:
 *
 *     <microseconds> <direction> <device> <bytes> <status>
 *
 * microseconds: CLOCK_MONOTONIC in microseconds, decimal; direction: "tx" (sent), "rx"
 * (received), "drop" (bytes discarded before a request: a late answer to an earlier one);
 * device: the path of the open port, any byte outside printable ASCII or a blank written as
 * \xHH; bytes: upper-case hex without separators exactly as on the wire ("-" when none; for
 * HID, one line per report, report ID first); status: the exchange's status as 0x%04X.
 * The lines of one exchange are written together when it ends. docs/trace.md has examples.
 * Events of a connection take the same five fields, at once: direction "open", "close" or
 * "scan", device the path ("-" for a scan), bytes the reason without blanks ("serial", "busy_(EBUSY)",
 * "found_3"), status what the call returned.
 *
 * The environment variable LUMARC_TRACE=FILE appends the lines to FILE ("-": standard error),
 * read once when the library loads. Unset, tracing costs one branch per frame. The lines hold
 * every key sent to a card: FILE is created 0600, a file others could read is narrowed to 0600,
 * a symbolic link is not followed, and anything but a regular file is not traced to.
 */
#ifndef LUMARC_TRACE_H
#define LUMARC_TRACE_H

#include "lumarc.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*lumarc_trace_fn)(const char* line, void* context);

/* Every trace line (no newline) goes to fn, on the calling thread, while the export runs;
   fn must not call back into the library. NULL removes it. Independent of LUMARC_TRACE. Calls
   on handles of lumarc_device.h on other threads hand their lines to fn one at a time, and once
   lumarc_set_trace returns the old fn gets no further line. */
LUMARC_API void lumarc_set_trace(lumarc_trace_fn fn, void* context);

/* One trace line in words, for a person: the export a frame belongs to ("tx RF_M1_ReadBlock:
   04 01"), a failed reply's reader status, an event's reason, and the status by name
   ("-> 0x1004 RF_ERR_TIMEOUT"). Writes at most size bytes, the NUL included, into text (which
   may be NULL to learn the length); returns the length of the whole description, or -1 when
   line is not a trace line. Touches no state: it may be called from a trace callback. */
LUMARC_API int32_t lumarc_trace_describe(const char* line, char* text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* LUMARC_TRACE_H */
