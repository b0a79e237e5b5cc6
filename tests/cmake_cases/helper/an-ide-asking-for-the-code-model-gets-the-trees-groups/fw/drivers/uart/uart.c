int uart;
