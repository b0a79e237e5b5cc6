#define CONFIG_FILE "config.h"
