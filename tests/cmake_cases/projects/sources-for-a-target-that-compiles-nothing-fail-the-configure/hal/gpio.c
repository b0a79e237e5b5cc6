int gpio(void) { return 0; }
