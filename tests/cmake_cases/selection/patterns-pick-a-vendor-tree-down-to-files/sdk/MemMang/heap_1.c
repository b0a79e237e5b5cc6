void *port_malloc(int size) { (void)size; return 0; }
int heap_1;
