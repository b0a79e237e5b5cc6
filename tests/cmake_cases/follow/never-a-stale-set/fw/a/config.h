int from_a(void) {
  return 1;
}
