#include "log.h"

#include <stdio.h>

/* On the host the log is standard output. */
void log_line(const char* text) {
  printf("%s\n", text);
}

void log_value(const char* name, int value) {
  printf("%s: %d\n", name, value);
}
