int gpio(void);
