#ifndef SENSOR_H
#define SENSOR_H

const char* sensor_name(void);
/* The average of the last sensor_samples() readings. */
int sensor_read(void);
int sensor_samples(void);

#endif
