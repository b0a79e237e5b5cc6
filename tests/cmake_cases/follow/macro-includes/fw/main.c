#include "opts.h"
#include CONFIG_FILE
#include HOOKS_FILE
int main(void) { return CONFIG + HOOKS; }
