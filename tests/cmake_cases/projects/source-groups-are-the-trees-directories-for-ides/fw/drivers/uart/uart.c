int uart(int value) { return value; }
