extern "C" int scale(int value) { return value * 7; }
