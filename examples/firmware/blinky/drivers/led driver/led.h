#ifndef LED_H
#define LED_H

#ifdef __cplusplus
extern "C" {
#endif

void led_toggle(void);
int led_toggles(void);

#ifdef __cplusplus
}
#endif

#endif
