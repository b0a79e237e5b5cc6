int uart(void);
