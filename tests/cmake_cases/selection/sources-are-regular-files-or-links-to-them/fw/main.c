int impl(void);
int main(void) { return impl(); }
