int uart(int);
