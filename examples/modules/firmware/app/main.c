#include "log.h"
#include "sensor.h"

#ifdef SENSOR_SAMPLES
#error the sensor's settings are the sensor library's alone
#endif

int main(void) {
  log_line("station up");
  log_value(sensor_name(), sensor_read());
  log_value("samples", sensor_samples());
  return 0;
}
