int crc(int value);
