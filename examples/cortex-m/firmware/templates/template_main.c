/* A vendor template: a main of its own, never part of the firmware. */
int main(void) {
  return 0;
}
