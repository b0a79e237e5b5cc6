int uart_send(int value);
