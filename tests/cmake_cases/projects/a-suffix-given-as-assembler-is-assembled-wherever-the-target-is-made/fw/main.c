extern int startup_value;
int main(void) { return startup_value == 7 ? 0 : 1; }
