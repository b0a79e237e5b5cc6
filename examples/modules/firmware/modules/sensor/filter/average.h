#ifndef AVERAGE_H
#define AVERAGE_H

/* The mean of SENSOR_SAMPLES readings. */
int average(const int* readings);

#endif
