#include "sensor.h"

#include "filter/average.h"
#include "log.h"

static int reading(int i) {
  return 40 + i % 5;
}

const char* sensor_name(void) {
  return SENSOR_NAME;
}

int sensor_read(void) {
  int readings[SENSOR_SAMPLES];
  for (int i = 0; i < SENSOR_SAMPLES; ++i) {
    readings[i] = reading(i);
  }
  log_line("sensor read");
  return average(readings);
}

int sensor_samples(void) {
  return SENSOR_SAMPLES;
}
