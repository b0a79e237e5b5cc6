#include "average.h"

int average(const int* readings) {
  int sum = 0;
  for (int i = 0; i < SENSOR_SAMPLES; ++i) {
    sum += readings[i];
  }
  return sum / SENSOR_SAMPLES;
}
