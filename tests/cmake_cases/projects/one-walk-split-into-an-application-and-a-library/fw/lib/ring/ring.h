int ring_size(void);
