int msp_init(void) { return 0; }
