// Start-up timing: with LUMARC_FIRST_PAINT_EXIT=1 in the environment the program prints
// "first-paint-us N" (N: CLOCK_MONOTONIC in microseconds) on standard output once its main
// window has painted for the first time, and quits. scripts/bench.sh times exec to that line.
#pragma once

class QWidget;

// Call before the event loop runs; does nothing unless the variable is set.
void ExitAtFirstPaintIfAsked(QWidget* window);
