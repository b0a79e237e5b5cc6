int b(void) { return 5; }
