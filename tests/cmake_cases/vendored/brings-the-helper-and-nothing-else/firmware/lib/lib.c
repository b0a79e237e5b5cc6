void lib(void) {}
