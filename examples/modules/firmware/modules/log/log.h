#ifndef LOG_H
#define LOG_H

void log_line(const char* text);
void log_value(const char* name, int value);

#endif
