/* What lwIP needs of the system with NO_SYS: a clock in milliseconds. The
 * SysTick interrupt counts it, once per millisecond when the startup code
 * programs SysTick so. */
#include "lwip/sys.h"

static volatile u32_t milliseconds;

void SysTick_Handler(void);

void SysTick_Handler(void)
{
    milliseconds++;
}

u32_t sys_now(void)
{
    return milliseconds;
}
