/* The compiler and platform glue lwIP asks of a port, for a bare-metal
 * Cortex-M4 with newlib: the C library gives the fixed-width types and
 * <errno.h>, and the diagnostics go nowhere, as on a board without a
 * console. */
#pragma once

#include <stdlib.h>

/* newlib has <errno.h>; lwIP's own numbers are only for a C library
 * without one. */
#define LWIP_ERRNO_STDINCLUDE 1

#define LWIP_PLATFORM_DIAG(x) \
  do {                        \
  } while (0)
/* A failed assertion stops the core where a debugger finds it. */
#define LWIP_PLATFORM_ASSERT(x) \
  do {                          \
    (void)(x);                  \
    for (;;) {                  \
    }                           \
  } while (0)

/* Good enough for ports and IDs in a build check; a product takes its
 * hardware generator here. */
#define LWIP_RAND() ((u32_t)rand())
